#pragma once

#include <cstdint>

namespace h8::test {

// The output speed in bit/s of the terminal behind `fd`, read with the
// kernel's own record so speeds without a B-constant show too; -1 on error.
std::int64_t LineSpeedOf(int fd);

}  // namespace h8::test
