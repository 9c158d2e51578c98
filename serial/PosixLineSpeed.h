#pragma once

#include <cstdint>

// Line speeds by number, including those without a B-constant.  Separate
// from the termios code because the kernel's termios2 header clashes with
// <termios.h>.
namespace h8::serial::posix {

// The output speed in bit/s as the driver holds it.
bool ReadLineSpeed(int fd, std::int64_t& speed);

// Sets input and output speed to `speed` bit/s, leaving every other flag.
bool WriteLineSpeed(int fd, std::uint32_t speed);

}  // namespace h8::serial::posix
