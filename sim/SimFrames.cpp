/*
 * Converts between the simulator's values and the big-endian bytes on the line. Encoding scales,
 * rounds and limits each number before splitting it into bytes; decoding joins the bytes and
 * divides by the same scale, so a round trip is exact only to a tenth of a degree and to 1e-7 of a
 * gain.
 */
#include "sim/SimFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace h8::sim {

namespace {

std::int32_t ReadS32(const std::uint8_t* p) {
    // Each byte is widened to unsigned first, because a byte of 80 hex or more shifted by 24 as an
    // int would reach the sign bit.
    const std::uint32_t u = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    return static_cast<std::int32_t>(u);
}

void WriteS32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u >> 24);
    p[1] = static_cast<std::uint8_t>(u >> 16);
    p[2] = static_cast<std::uint8_t>(u >> 8);
    p[3] = static_cast<std::uint8_t>(u);
}

std::int32_t ScaledS32(double value, double scale) {
    const double r = std::nearbyint(value * scale);  // default rounding: half to even
    // The negated test also catches NaN, which fails every comparison, so it gives the minimum and
    // never reaches the cast.
    if (!(r >= std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (!(r <= std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

}  // namespace

MonitorFrame EncodeMonitorFrame(std::uint8_t status, std::uint16_t value1, std::uint16_t value2) {
    return {status, static_cast<std::uint8_t>(value1 >> 8), static_cast<std::uint8_t>(value1),
            static_cast<std::uint8_t>(value2 >> 8), static_cast<std::uint8_t>(value2)};
}

ControllerParams DecodeParamFrame(const ParamFrameBytes& b) {
    ControllerParams p;
    const auto set = static_cast<std::int16_t>((std::uint16_t{b[0]} << 8) | b[1]);
    p.setC = set / kSetScale;
    p.p = ReadS32(&b[2]) / kGainScale;
    p.i = ReadS32(&b[6]) / kGainScale;
    p.d = ReadS32(&b[10]) / kGainScale;
    return p;
}

ParamFrameBytes EncodeParamFrame(const ControllerParams& params) {
    // Bytes 14 and 15 are not written below and keep this zero.
    ParamFrameBytes b{};
    // ScaledS32 limits to 32 bits only; without the clamp 4000.0 degrees, scaled to 40000, would
    // wrap to -25536 instead of stopping at 32767.
    const auto set = static_cast<std::uint16_t>(static_cast<std::int16_t>(
        std::clamp<std::int32_t>(ScaledS32(params.setC, kSetScale), -32768, 32767)));
    b[0] = static_cast<std::uint8_t>(set >> 8);
    b[1] = static_cast<std::uint8_t>(set);
    // A gain of 0.008 becomes 80000, sent as 00 01 38 80.
    WriteS32(&b[2], ScaledS32(params.p, kGainScale));
    WriteS32(&b[6], ScaledS32(params.i, kGainScale));
    WriteS32(&b[10], ScaledS32(params.d, kGainScale));
    return b;
}

std::string HexBytes(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t k = 0; k < size; ++k) {
        if (k) s += ' ';
        s += kDigits[data[k] >> 4];
        s += kDigits[data[k] & 15];
    }
    return s;
}

}  // namespace h8::sim
