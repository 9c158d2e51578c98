#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "workbench/RecordFile.h"

namespace h8::workbench {

struct RecordFile::Native {
    int fd = -1;
};

RecordFile::RecordFile() : native_(std::make_unique<Native>()) {}
RecordFile::~RecordFile() {
    Close();
}

RecordFile::OpenResult RecordFile::Open(const std::filesystem::path& path) {
    Close();
    // Non-blocking for the open alone: a FIFO in the record's place would
    // otherwise hold open() for good.  Reads of a regular file never wait.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // ENXIO: a socket, or a device without its driver.
        error_ = error == ENXIO ? kNotAFile : ::strerror(error);
        return error == ENOENT || error == ENOTDIR ? OpenResult::Missing : OpenResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error_ = kNotAFile;
        return OpenResult::Failed;
    }
    native_->fd = fd;
    return OpenResult::Opened;
}

bool RecordFile::Stat(std::uint64_t& size, FileIdentity& identity) {
    struct stat info {};
    if (::fstat(native_->fd, &info) != 0) {
        error_ = ::strerror(errno);
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}

std::int64_t RecordFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t count,
                                std::string& error) const {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(native_->fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ::strerror(errno);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

void RecordFile::Close() {
    if (native_->fd >= 0) ::close(native_->fd);
    native_->fd = -1;
}

}  // namespace h8::workbench
