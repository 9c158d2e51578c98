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
};

namespace {

std::string SystemError(int code) {
    return std::generic_category().message(code);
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
    do {
        fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = SystemError(errno);
        return false;
    }
    native_->fd = fd;
    return true;
}

bool AppendFile::IsEmpty() {
    struct stat st {};
    return native_->fd >= 0 && ::fstat(native_->fd, &st) == 0 && st.st_size == 0;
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
