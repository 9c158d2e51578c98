#include "publish/PasswordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace h8::publish {
namespace {

std::string OctalMode(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

std::string Refused(const std::string& path, const std::string& why) {
    return "MQTT publishing is off: the password file " + path + " " + why;
}

// A password longer than this is not a password but the wrong file.
constexpr std::size_t kMaxPasswordBytes = 4096;

}  // namespace

std::optional<std::string> PasswordFileRefusal(const std::string& path,
                                               const PasswordFileFacts& facts) {
    if (!facts.regularFile) return Refused(path, "is not a plain file");
    if (facts.owner != facts.user) {
        return Refused(path, "belongs to another user (uid " + std::to_string(facts.owner) +
                                 "); it must be your own file, readable by you only");
    }
    if ((facts.mode & 077u) != 0) {
        return Refused(path, "can be read or changed by others (mode " + OctalMode(facts.mode) +
                                 "); make it readable by you only: chmod 600 " + path);
    }
    return std::nullopt;
}

PasswordResult ReadPasswordFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // ENXIO: a socket, or a FIFO's writer end without a reader.
    if (fd < 0)
        return {std::nullopt, Refused(path, errno == ENXIO ? std::string("is not a plain file")
                                                           : std::string("cannot be opened: ") +
                                                                 std::strerror(errno))};

    struct stat st {};
    PasswordResult result;
    if (::fstat(fd, &st) != 0) {
        result.error = Refused(path, std::string("cannot be examined: ") + std::strerror(errno));
    } else if (const auto refusal = PasswordFileRefusal(
                   path, {S_ISREG(st.st_mode), static_cast<unsigned>(st.st_mode & 07777),
                          static_cast<unsigned>(st.st_uid), static_cast<unsigned>(::geteuid())})) {
        result.error = *refusal;
    } else {
        std::string text;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.error =
                    Refused(path, std::string("cannot be read: ") + std::strerror(errno));
                break;
            }
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > kMaxPasswordBytes) break;
        }
        if (result.error.empty()) {
            const auto end = text.find_first_of("\r\n");
            if (end != std::string::npos) text.resize(end);
            if (text.empty()) {
                result.error = Refused(path, "holds no password on its first line");
            } else if (text.size() > kMaxPasswordBytes) {
                result.error = Refused(path, "holds a first line too long for a password");
            } else {
                result.password = std::move(text);
            }
        }
    }
    ::close(fd);
    return result;
}

}  // namespace h8::publish
