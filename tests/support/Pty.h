#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h8::test {

// A pseudo-terminal pair: the program opens `slaveName`, the test plays the
// controller on the master side.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlaveName() const { return slaveName_; }
    int MasterFd() const { return master_; }
    // Bytes the program has not read yet (the slave side's input queue).
    int PendingForSlave() const;

    // Writes all bytes to the master side (what the controller sends).
    void Send(const std::vector<std::uint8_t>& bytes);
    // Reads what arrived at the master side within `timeoutMs`.
    std::vector<std::uint8_t> Receive(int timeoutMs, std::size_t atLeast = 1);
    // Closes the master: the slave side sees a hang-up.
    void HangUp();

  private:
    int master_ = -1;
    int slave_ = -1;  // held open so the pair stays usable between opens
    std::string slaveName_;
};

// A temporary folder removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace h8::test
