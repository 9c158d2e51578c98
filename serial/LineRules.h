#pragma once

#include <cstdint>

#include "serial/CommSettings.h"
#include "serial/SerialDevice.h"

namespace h8::serial {

// Queue sizes asked of the driver at every open.
inline constexpr std::int32_t kInputQueueBytes = 12800;
inline constexpr std::int32_t kOutputQueueBytes = 1200;

// The time-outs set at every open: reads give up 100 ms after the last byte,
// writes after 1 ms a byte plus 100 ms.
Timeouts PortTimeouts();

// The line speed for a BAUDRATE index: 7, 8 and 9 are 56000, 57600 and
// 115200; 10 and 11 keep `present`; any other i is 600 * 2^i rounded to the
// nearest integer (a half to even).  Results that no 32-bit field can hold
// stay out of range so that applying them fails.
std::int64_t BaudRateForIndex(std::int16_t index, std::int64_t present);

// The line record of an open: `reported` as the port gave it, changed by
// the list positions of `settings`; every field they do not name is kept.
LineSettings ChangeLineSettings(const CommSettings& settings, LineSettings reported);

}  // namespace h8::serial
