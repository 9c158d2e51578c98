#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h8::sim {

// The simulator's end of the line: the master of a pseudo-terminal whose
// slave the monitor opens through a symlink, or a real serial device.
class SimLink {
  public:
    // Both throw std::runtime_error with the reason when the line cannot be
    // opened.  An existing symlink at `linkPath` is replaced; any other file
    // there is refused.
    static SimLink OpenPty(const std::string& linkPath);
    static SimLink OpenDevice(const std::string& path, int baud, char parity);

    SimLink(SimLink&& other) noexcept;
    SimLink& operator=(SimLink&&) = delete;
    SimLink(const SimLink&) = delete;
    ~SimLink();

    // True while someone holds the pseudo-terminal's slave open; always true
    // for a device.  Writing to a pty nobody has open only queues the bytes.
    bool Attached() const;
    bool IsPty() const { return pty_; }
    bool Open() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& SlavePath() const { return slavePath_; }
    const std::string& LinkPath() const { return linkPath_; }

    // Writes all of `bytes` as one write where the line takes it; false on
    // a failure (the line is gone).
    bool Write(const std::vector<std::uint8_t>& bytes);
    // Appends what is waiting to `out`; never blocks.  False when nobody is
    // attached or the line failed.
    bool ReadAvailable(std::vector<std::uint8_t>& out);

    // A monitor that was killed leaves its exclusive claim (TIOCEXCL) on the
    // pseudo-terminal for as long as the master lives, so the next monitor
    // would be refused the port.  Called once nobody holds the slave: lifts
    // the claim, or where this process may not open a claimed terminal,
    // puts a fresh pseudo-terminal behind the link.  Throws like OpenPty
    // when no new one can be made.
    enum class ClaimResult { kNone, kLifted, kRenewed };
    ClaimResult ReleaseStaleClaim();
    // A fresh pseudo-terminal behind the same link.
    void Renew();

    // Closes the line: the monitor's reads and writes fail from now on.
    void HangUp(bool removeLink);

  private:
    SimLink() = default;
    int fd_ = -1;
    bool pty_ = false;
    std::string slavePath_;
    std::string linkPath_;
};

}  // namespace h8::sim
