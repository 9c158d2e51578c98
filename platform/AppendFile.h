#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace h8::platform {

// A file opened for appending (made when missing) for a few writes and then
// closed again.  Only a regular file is taken: a FIFO, a device or a socket
// in its place fails the open at once, never waits in it.  On POSIX it is
// the system's own open, fstat, fcntl, write and close, no more calls than
// these per line; on Windows, Qt's file layer.
class AppendFile {
  public:
    explicit AppendFile(std::filesystem::path path);
    ~AppendFile();  // closes it
    AppendFile(AppendFile&&) noexcept;
    AppendFile& operator=(AppendFile&&) noexcept;

    // False when the file cannot be opened or is not a regular file
    // (Error() says why).
    bool Open();
    // The open file held no byte when it was opened.
    bool IsEmpty();
    // All of `bytes` at the file's end; false when not all of them went,
    // and then none of them stays.
    bool Write(std::string_view bytes);
    void Close();

    // Why the last failed Open or Write failed, as the system says it.
    const std::string& Error() const { return error_; }

  private:
    struct Native;
    std::filesystem::path path_;
    std::unique_ptr<Native> native_;
    std::string error_;
};

}  // namespace h8::platform
