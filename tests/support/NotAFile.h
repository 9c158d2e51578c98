#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace h8::test {

// What may stand under a file's name that is no regular file.  Each one
// holds a plain open() or read() for good, or swallows what is written.
enum class NotAFileKind {
    Fifo,            // nobody at the other end: open() waits for one
    FifoWithReader,  // opens at once; a write waits once the pipe is full
    FifoWithWriter,  // opens at once; a read waits for more bytes
    Device,          // a link to /dev/zero: endless bytes, writes vanish
    Socket,          // a Unix socket: open() refuses it
};

inline const char* KindName(NotAFileKind kind) {
    switch (kind) {
        case NotAFileKind::Fifo:
            return "Fifo";
        case NotAFileKind::FifoWithReader:
            return "FifoWithReader";
        case NotAFileKind::FifoWithWriter:
            return "FifoWithWriter";
        case NotAFileKind::Device:
            return "Device";
        case NotAFileKind::Socket:
            return "Socket";
    }
    return "?";
}

inline constexpr NotAFileKind kEveryNotAFileKind[] = {
    NotAFileKind::Fifo, NotAFileKind::FifoWithReader, NotAFileKind::FifoWithWriter,
    NotAFileKind::Device, NotAFileKind::Socket};

// Puts `kind` at `path` (which must not exist) and keeps the ends that make
// it what it is open; Remove() or the destructor takes it away again.
class NotAFileInPlace {
  public:
    NotAFileInPlace(std::string path, NotAFileKind kind) : path_(std::move(path)) {
        switch (kind) {
            case NotAFileKind::Fifo:
                ok_ = ::mkfifo(path_.c_str(), 0644) == 0;
                break;
            case NotAFileKind::FifoWithReader:
                ok_ = ::mkfifo(path_.c_str(), 0644) == 0 &&
                      (end_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK)) >= 0;
                break;
            case NotAFileKind::FifoWithWriter:
                // Read-write: a FIFO's writer cannot open before a reader.
                ok_ = ::mkfifo(path_.c_str(), 0644) == 0 &&
                      (end_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK)) >= 0 &&
                      ::write(end_, "[COM]\n", 6) == 6;
                break;
            case NotAFileKind::Device:
                ok_ = ::symlink("/dev/zero", path_.c_str()) == 0;
                break;
            case NotAFileKind::Socket: {
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                if (path_.size() >= sizeof addr.sun_path) break;
                std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
                end_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ok_ = end_ >= 0 &&
                      ::bind(end_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
                break;
            }
        }
    }
    ~NotAFileInPlace() { Remove(); }
    NotAFileInPlace(const NotAFileInPlace&) = delete;
    NotAFileInPlace& operator=(const NotAFileInPlace&) = delete;

    // True when the thing is in place.
    bool Ok() const { return ok_; }
    void Remove() {
        if (end_ >= 0) ::close(end_);
        end_ = -1;
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

  private:
    std::string path_;
    int end_ = -1;
    bool ok_ = false;
};

}  // namespace h8::test
