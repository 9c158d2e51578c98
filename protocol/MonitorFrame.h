#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace h8::protocol {

// The first five bytes of a received frame: byte 0 only shown, then two
// unsigned 16-bit values, most significant byte first.
inline constexpr int kMonitorFrameSize = 5;

struct MonitorFrame {
    std::array<std::uint8_t, kMonitorFrameSize> bytes{};
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
};

// The first five bytes of `frame`, which holds at least five.
MonitorFrame ReadMonitorFrame(std::span<const std::uint8_t> frame);

// Two upper-case hexadecimal digits (0A, FF).
QString HexByte(std::uint8_t value);

// The monitor box's text: the five bytes in hexadecimal separated by TABs,
// CR LF, the two values as number texts separated by a TAB, CR LF.
QString FrameText(const MonitorFrame& frame);

}  // namespace h8::protocol
