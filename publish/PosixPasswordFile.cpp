/*
 * Opens the password file, checks the open descriptor and then reads from that same descriptor, so
 * the file that was checked is the file that is read, even if the path is pointed elsewhere in
 * between. Failures after the open end up in result.error and run on to the one close at the end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "publish/PasswordFile.h"

namespace h8::publish {

PasswordResult ReadPasswordFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the FIFO is then refused by
    // the S_ISREG fact below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // ENXIO: a socket, or a FIFO's writer end without a reader.
    if (fd < 0)
        return {std::nullopt,
                PasswordFileRefused(path, errno == ENXIO ? std::string("is not a plain file")
                                                         : std::string("cannot be opened: ") +
                                                               std::strerror(errno))};

    struct stat st {};
    PasswordResult result;
    if (::fstat(fd, &st) != 0) {
        result.error =
            PasswordFileRefused(path, std::string("cannot be examined: ") + std::strerror(errno));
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
                result.error = PasswordFileRefused(
                    path, std::string("cannot be read: ") + std::strerror(errno));
                break;
            }
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            // Eight full reads give exactly 4096 bytes, which is still allowed, so a ninth
            // follows; going past the limit is enough for PasswordFromText to recognise an
            // overlong line.
            if (text.size() > kMaxPasswordBytes) break;
        }
        if (result.error.empty()) result = PasswordFromText(path, std::move(text));
    }
    ::close(fd);
    return result;
}

}  // namespace h8::publish
