#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace h8::workbench {

// What names one file whatever path leads to it (device and file number):
// a record moved away and another put in its place differ in it.
struct FileIdentity {
    std::uint64_t device = 0, index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file opened for reading only, shared so that the monitor can go on
// appending, renaming and deleting it.  ReadAt may be called from several
// threads at once.  One source file per platform.
// Why Open refuses a FIFO, a device, a socket or a folder at the path: the
// monitor's own words for it.
inline constexpr const char* kNotAFile = "not a regular file";

class RecordFile {
  public:
    enum class OpenResult { Opened, Missing, Failed };

    RecordFile();
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Only a regular file opens (Failed, with kNotAFile, for anything else),
    // and never waits for one.
    OpenResult Open(const std::filesystem::path& path);
    // Of the open file, as the system says now.
    bool Stat(std::uint64_t& size, FileIdentity& identity);
    // Up to `count` bytes from `offset`; fewer only at the end; -1 on error
    // (`error` then says why: each thread passes its own).
    std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t count,
                        std::string& error) const;
    void Close();

    // Why the last Open or Stat failed, as the system says it.
    const std::string& Error() const { return error_; }

  private:
    struct Native;
    std::unique_ptr<Native> native_;
    std::string error_;
};

}  // namespace h8::workbench
