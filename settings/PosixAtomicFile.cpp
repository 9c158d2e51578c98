#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace h8::settings {
namespace {

std::string Reason(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason("write", errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name in the target's folder that no other file has; pid and a counter
// keep two writers (or two calls) apart.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& tmp,
                    std::string& error) {
    static unsigned counter = 0;
    const std::string stem = target.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built by appending: GCC 12 at -O3 takes "." + std::string&& for an
        // overlapping copy (a false -Wrestrict).
        std::string name(".");
        name.append(stem).append(".tmp").append(std::to_string(::getpid()));
        name.append("-").append(std::to_string(counter++));
        tmp = target;
        tmp.replace_filename(name);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = Reason("create temporary file", errno);
            return -1;
        }
    }
    error = "create temporary file: no free name";
    return -1;
}

}  // namespace

FileBytes ReadWholeFile(const std::filesystem::path& path) {
    FileBytes r;
    // Non-blocking: a FIFO in the file's place would hold open() (and a
    // device read()) for good.  Reads of a regular file never wait on it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return r;
        r.status = FileBytes::Status::Failed;
        // ENXIO: a socket, or a device without its driver.
        r.error = errno == ENXIO ? "open: not a regular file" : Reason("open", errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = FileBytes::Status::Failed;
        r.error = "open: not a regular file";
        return r;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            r.status = FileBytes::Status::Failed;
            r.error = Reason("read", errno);
            r.bytes.clear();
            ::close(fd);
            return r;
        }
        r.bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    r.status = FileBytes::Status::Ok;
    return r;
}

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::string& error) {
    // Write through a link to the file it names, so the link stays.
    std::filesystem::path target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) target = resolved;
    }

    std::filesystem::path tmp;
    const int fd = CreateTemporary(target, tmp, error);
    if (fd < 0) return false;

    bool ok = true;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        // Only root can hand the file back to its owner; others keep theirs.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    }
    ok = WriteAll(fd, bytes, error);
    if (ok && ::fsync(fd) != 0) {
        error = Reason("fsync", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = Reason("close", errno);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        error = Reason("rename", errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself lasts only once the folder is on the disk.
    const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace h8::settings
