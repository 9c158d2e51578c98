#include "platform/AppFolder.h"
#include "platform/Diagnostics.h"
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

// Opens the lock file at `path` without waiting (a FIFO or a device under
// its name must not hold the start; it is no lock), for reading: flock needs
// no more, and a file held open for writing would keep the file system from
// being remounted read-only.  `forWriting` for the file systems whose flock
// needs it (NFS).  -1 with `why` when it cannot be used.  `ownOnly`: in a
// shared folder such as /tmp a file planted by another user must not decide
// whether we start.
int OpenLockFile(const std::string& path, bool ownOnly, bool forWriting, std::string& why) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    const int access = forWriting ? O_RDWR : O_RDONLY;
    int fd = ::open(path.c_str(), access | O_CREAT | kFlags, ownOnly ? 0600 : 0644);
    if (fd < 0 && !forWriting && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (ownOnly && st.st_uid != ::getuid())) {
        ::close(fd);
        why = ownOnly ? "not ours" : "not a regular file";
        return -1;
    }
    return fd;
}

// Takes the lock on the file at `path`: the descriptor that holds it, -1
// when another process holds it, -2 with `why` when the file cannot be used.
int LockFile(const std::string& path, bool ownOnly, std::string& why) {
    for (const bool forWriting : {false, true}) {
        const int fd = OpenLockFile(path, ownOnly, forWriting, why);
        if (fd < 0) return -2;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return -1;
        // An flock emulated by byte-range locks (NFS) needs a file open for writing.
        if (err != EBADF) break;
    }
    why = "cannot be locked";
    return -2;
}

}  // namespace

InstanceLock::~InstanceLock() {
    Release();
}

std::filesystem::path InstanceLock::LockPath(const std::filesystem::path& appDir) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(appDir, ec);
    if (ec) canonical = appDir;
    if (!canonical.has_filename()) canonical = canonical.parent_path();
    return canonical / kLockFileName;
}

std::filesystem::path InstanceLock::FallbackLockPath(const std::filesystem::path& appDir,
                                                     const std::string& runtimeDir) {
    std::filesystem::path dir = runtimeDir;
    if (dir.empty()) {
        // A relative value is no runtime folder (the XDG rules ignore it).
        dir = platform::XdgBaseFolder(std::getenv("XDG_RUNTIME_DIR"), nullptr, {});
        if (dir.empty()) dir = "/tmp";
    }
    const std::string name = "h8monitor-" + std::to_string(::getuid()) + "-" +
                             HashHex(LockPath(appDir).parent_path().string()) + ".lock";
    return dir / name;
}

bool InstanceLock::TryAcquire(const std::filesystem::path& appDir) {
    Release();
    const std::string path = LockPath(appDir).string();
    std::string why;
    int fd = LockFile(path, false, why);
    if (fd == -2) {
        // A folder that takes no lock file (read-only) takes no writes
        // either; the user's own lock still keeps a second start of theirs out.
        const std::string fallback = FallbackLockPath(appDir).string();
        platform::Diagnose("cannot use the instance lock " + path + " (" + why + "); using " +
                           fallback);
        fd = LockFile(fallback, true, why);
        if (fd == -2) {
            platform::Diagnose("cannot use the instance lock " + fallback + " (" + why +
                               "); ignored");
            return true;
        }
    }
    if (fd < 0) return false;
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
