#include "support/PtySpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace h8::test {

std::int64_t LineSpeedOf(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return -1;
    return t.c_ospeed;
}

}  // namespace h8::test
