#include "sim/SimLink.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace h8::sim {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

speed_t SpeedConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return 0;
    }
}

// A new pseudo-terminal in raw mode; returns the master, sets `slaveName`.
int NewRawPty(std::string& slaveName) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) Fail("posix_openpt");
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        const int e = errno;
        ::close(master);
        errno = e;
        Fail("unlockpt");
    }
    // Raw mode once, from our side: the terminal keeps its settings while the
    // master lives, so bytes are never echoed back or translated even before
    // the monitor configures the line.  Closing this descriptor again leaves
    // the slave unheld, which is how Attached() tells the monitor is there.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int e = errno;
        ::close(master);
        errno = e;
        Fail(std::string("open ") + name);
    }
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::close(slave);
    slaveName = name;
    return master;
}

}  // namespace

SimLink SimLink::OpenPty(const std::string& linkPath) {
    SimLink link;
    link.pty_ = true;
    link.fd_ = NewRawPty(link.slavePath_);

    std::error_code ec;
    const auto st = std::filesystem::symlink_status(linkPath, ec);
    if (!ec && std::filesystem::exists(st)) {
        if (!std::filesystem::is_symlink(st)) {
            errno = EEXIST;
            Fail("refusing to replace " + linkPath);
        }
        std::filesystem::remove(linkPath, ec);
    } else if (!ec && std::filesystem::is_symlink(st)) {
        std::filesystem::remove(linkPath, ec);  // a dangling link from an earlier run
    }
    if (::symlink(link.slavePath_.c_str(), linkPath.c_str()) != 0) Fail("symlink " + linkPath);
    link.linkPath_ = linkPath;
    return link;
}

SimLink SimLink::OpenDevice(const std::string& path, int baud, char parity) {
    SimLink link;
    link.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link.fd_ < 0) Fail("open " + path);
    link.slavePath_ = path;
    termios t{};
    if (::tcgetattr(link.fd_, &t) != 0) Fail("tcgetattr " + path);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (parity != 'N') t.c_cflag |= PARENB;
    if (parity == 'O') t.c_cflag |= PARODD;
    if (const speed_t s = SpeedConstant(baud)) {
        ::cfsetispeed(&t, s);
        ::cfsetospeed(&t, s);
    }
    if (::tcsetattr(link.fd_, TCSANOW, &t) != 0) Fail("tcsetattr " + path);
    return link;
}

SimLink::SimLink(SimLink&& other) noexcept
    : fd_(other.fd_),
      pty_(other.pty_),
      slavePath_(std::move(other.slavePath_)),
      linkPath_(std::move(other.linkPath_)) {
    other.fd_ = -1;
    other.linkPath_.clear();
}

SimLink::~SimLink() {
    HangUp(true);
}

bool SimLink::Attached() const {
    if (fd_ < 0) return false;
    if (!pty_) return true;
    // The master reports a hang-up while no descriptor of the slave is open.
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & POLLHUP) == 0;
}

bool SimLink::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (fd_ < 0) return false;
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLNVAL))) return false;
            continue;
        }
        return false;
    }
    if (!pty_) ::tcdrain(fd_);
    return true;
}

bool SimLink::ReadAvailable(std::vector<std::uint8_t>& out) {
    if (fd_ < 0) return false;
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO on a pty master: nobody holds the slave; EAGAIN: nothing waits.
        return n < 0 && errno == EAGAIN;
    }
}

SimLink::ClaimResult SimLink::ReleaseStaleClaim() {
    if (!pty_ || fd_ < 0) return ClaimResult::kNone;
    const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        int claimed = 0;
        ::ioctl(slave, TIOCGEXCL, &claimed);
        if (claimed) ::ioctl(slave, TIOCNXCL);
        ::close(slave);
        return claimed ? ClaimResult::kLifted : ClaimResult::kNone;
    }
    if (errno != EBUSY) return ClaimResult::kNone;
    // Only a privileged process may open a claimed terminal: put a fresh one
    // behind the link instead.
    Renew();
    return ClaimResult::kRenewed;
}

void SimLink::Renew() {
    if (!pty_) return;
    std::string name;
    const int master = NewRawPty(name);
    if (!linkPath_.empty()) {
        // Swap the link in one step, so the monitor never finds it missing.
        const std::string fresh = linkPath_ + ".new";
        ::unlink(fresh.c_str());
        if (::symlink(name.c_str(), fresh.c_str()) != 0 ||
            ::rename(fresh.c_str(), linkPath_.c_str()) != 0) {
            const int e = errno;
            ::unlink(fresh.c_str());
            ::close(master);
            errno = e;
            Fail("relink " + linkPath_);
        }
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = master;
    slavePath_ = name;
}

void SimLink::HangUp(bool removeLink) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (removeLink && !linkPath_.empty()) {
        // Only our own link: it may have been replaced by a later run.
        char target[256] = {};
        const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && slavePath_ == std::string(target, static_cast<std::size_t>(n))) {
            ::unlink(linkPath_.c_str());
        }
        linkPath_.clear();
    }
}

}  // namespace h8::sim
