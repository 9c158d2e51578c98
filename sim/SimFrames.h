#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace h8::sim {

// What the controller sends every period: a status/sequence byte, then two
// unsigned 16-bit values, most significant byte first.
inline constexpr std::size_t kMonitorFrameSize = 5;
using MonitorFrame = std::array<std::uint8_t, kMonitorFrameSize>;

// What the panel sends on 設定: set temperature x10 (16-bit), P, I, D
// x10,000,000 (signed 32-bit), two zero bytes; all most significant byte first.
inline constexpr std::size_t kParamFrameSize = 16;
using ParamFrameBytes = std::array<std::uint8_t, kParamFrameSize>;

inline constexpr double kSetScale = 10.0;
inline constexpr double kGainScale = 10000000.0;

struct ControllerParams {
    double setC = 200.0;  // set temperature, degrees Celsius
    double p = 0.008;
    double i = 0.00001;
    double d = 0.0;
    bool operator==(const ControllerParams&) const = default;
};

MonitorFrame EncodeMonitorFrame(std::uint8_t status, std::uint16_t value1, std::uint16_t value2);

// The set temperature is read as signed 16-bit, so the panel's negative
// entries (FF CE for -5.0) arrive as negative temperatures.
ControllerParams DecodeParamFrame(const ParamFrameBytes& bytes);

// The inverse, for tests and for logging what a value should have looked like.
ParamFrameBytes EncodeParamFrame(const ControllerParams& params);

// "07 D0 00 ..." : upper-case, two digits a byte, one blank between.
std::string HexBytes(const std::uint8_t* data, std::size_t size);
inline std::string HexBytes(const std::vector<std::uint8_t>& v) {
    return HexBytes(v.data(), v.size());
}

}  // namespace h8::sim
