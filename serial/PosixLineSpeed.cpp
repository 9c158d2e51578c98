/*
 * Reads and sets a terminal's speed as a plain number through the kernel's termios2 ioctls.
 */
#include "serial/PosixLineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace h8::serial::posix {

bool ReadLineSpeed(int fd, std::int64_t& speed) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    speed = t.c_ospeed;
    return true;
}

bool WriteLineSpeed(int fd, std::uint32_t speed) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // BOTHER makes the driver take the numeric fields; the shifted bits are for input.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = speed;
    t.c_ispeed = speed;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace h8::serial::posix
