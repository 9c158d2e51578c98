#include "AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace h8::platform {

struct AppendFile::Native {
    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() {
        // After close the descriptor is gone whatever it reports (also EINTR).
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool emptyAtOpen = false;  // as the open found it
};

namespace {

std::string SystemError(int code) {
    return std::generic_category().message(code);
}

std::string NotAFile() {
    return "not a regular file";
}

}  // namespace

AppendFile::AppendFile(std::filesystem::path path)
    : path_(std::move(path)), native_(std::make_unique<Native>()) {}

AppendFile::~AppendFile() = default;

AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;

bool AppendFile::Open() {
    Close();
    int fd = -1;
    // Non-blocking for the open alone: a FIFO or a device in the file's
    // place would otherwise hold the caller in open() for good.
    do {
        fd = ::open(path_.c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO: a FIFO that no one reads, or a socket.
        error_ = errno == ENXIO ? NotAFile() : SystemError(errno);
        return false;
    }
    native_->fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = SystemError(errno);
        Close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = NotAFile();
        Close();
        return false;
    }
    native_->emptyAtOpen = st.st_size == 0;
    // Back to blocking writes; F_SETFL sets the status flags whole.
    if (::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        error_ = SystemError(errno);
        Close();
        return false;
    }
    return true;
}

bool AppendFile::IsEmpty() {
    return native_->fd >= 0 && native_->emptyAtOpen;
}

bool AppendFile::Write(std::string_view bytes) {
    const int fd = native_->fd;
    if (fd < 0) {
        error_ = SystemError(EBADF);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        error_ = SystemError(n < 0 ? errno : ENOSPC);
        // The part that went would run into the next write: cut it off.
        struct stat st {};
        if (done > 0 && ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(done)) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size - static_cast<off_t>(done));
        }
        return false;
    }
    return true;
}

void AppendFile::Close() {
    if (native_->fd < 0) return;
    ::close(native_->fd);
    native_->fd = -1;
}

}  // namespace h8::platform
