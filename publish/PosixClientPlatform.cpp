#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "publish/ClientPlatform.h"

namespace h8::publish {

SocketWaiter::~SocketWaiter() {
    Close();
}

std::string SocketWaiter::Open() {
    if (handle_ >= 0) return {};
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    handle_ = fd;
    return {};
}

void SocketWaiter::Close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void SocketWaiter::Wake() {
    if (handle_ < 0 || pending_.exchange(true)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(static_cast<int>(handle_), &one, sizeof one);
}

SocketWaiter::Ready SocketWaiter::Wait(int socket, bool read, bool write, int timeoutMs) {
    short events = POLLRDHUP;
    if (read) events |= POLLIN;
    if (write) events |= POLLOUT;
    pollfd fds[2] = {{static_cast<int>(handle_), POLLIN, 0}, {socket, events, 0}};
    ::poll(fds, socket >= 0 ? 2 : 1, timeoutMs);
    if (fds[0].revents & POLLIN) {
        pending_ = false;
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(static_cast<int>(handle_), &count, sizeof count);
    }
    if (socket < 0) return {};
    return {(fds[1].revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)) != 0,
            (fds[1].revents & POLLOUT) != 0};
}

LocalTime LocalTimeNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // The offset changes only at a whole minute (daylight saving, a new
    // zone): look it up once a minute, not for every frame (the lookup
    // examines the zone file each time).
    thread_local std::int64_t cachedMinute = -1;
    thread_local int cachedOffset = 0;
    const std::int64_t minute = ts.tv_sec / 60;
    if (minute != cachedMinute) {
        std::tm local{};
        ::localtime_r(&ts.tv_sec, &local);
        cachedOffset = static_cast<int>(local.tm_gmtoff);
        cachedMinute = minute;
    }
    return {std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000, cachedOffset};
}

void NameClientThread() {
    ::pthread_setname_np(::pthread_self(), "h8-mqtt");
}

std::string LibraryErrorText() {
    return std::strerror(errno);
}

std::string UnreadableFile(const std::string& path) {
    // Opened without waiting: the library opens it plainly on the publishing
    // thread, where a FIFO would hold the thread, and the way out that waits
    // for it, for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENXIO ? "is not a plain file"
                              : std::string("cannot be read: ") + std::strerror(errno);
    }
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return plain ? std::string() : "is not a plain file";
}

std::string LibraryFilePath(const std::string& path) {
    return path;
}

}  // namespace h8::publish
