#include "platform/Diagnostics.h"
#include "session/AppFolder.h"
#include "session/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace h8::session {
namespace {

// FNV-1a over the folder's canonical path: a short stable file name.
std::string HashHex(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

InstanceLock::~InstanceLock() {
    Release();
}

std::filesystem::path InstanceLock::LockPath(const std::filesystem::path& appDir,
                                             const std::string& runtimeDir) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(appDir, ec);
    if (ec) canonical = appDir;
    std::filesystem::path dir = runtimeDir;
    if (dir.empty()) {
        // A relative value is no runtime folder (the XDG rules ignore it).
        dir = XdgBaseFolder(std::getenv("XDG_RUNTIME_DIR"), nullptr, {});
        if (dir.empty()) dir = "/tmp";
    }
    const std::string name =
        "h8monitor-" + std::to_string(::getuid()) + "-" + HashHex(canonical.string()) + ".lock";
    return dir / name;
}

bool InstanceLock::TryAcquire(const std::filesystem::path& appDir) {
    Release();
    const std::string path = LockPath(appDir).string();
    // Non-blocking: a FIFO or a device under the lock's name must not hold
    // the start; it is not the lock (below).
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        platform::Diagnose("cannot open the instance lock " + path + ": " + std::strerror(errno));
        return true;
    }
    // In a shared folder such as /tmp, a file planted by another user (or
    // anything but a plain file) must not decide whether we start.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        platform::Diagnose("instance lock " + path + " is not ours; ignored");
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    held_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (held_ >= 0) {
        ::close(static_cast<int>(held_));
        held_ = -1;
    }
}

}  // namespace h8::session
