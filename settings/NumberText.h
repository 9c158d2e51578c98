#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace h8::settings {

// The text form of numbers in Mon0.ini and on the screen: a blank before a
// number that is not negative, no "0" before the decimal point, 7 (single)
// or 15 (double) significant digits, exponent form for very small and very
// large magnitudes ("1E-05", "1E+15").  Rounding is to nearest, halves to
// even, on the binary value.  Infinities and NaN give " INF", "-INF", " NAN".
std::string NumberText(std::int16_t value);
std::string NumberText(std::int32_t value);
std::string NumberText(float value);
std::string NumberText(double value);

// Upper-case hexadecimal digits of `value`, no leading zeros, "0" put in
// front up to `width` digits ("7D0", HexDigits(0x7D0, 4) is "07D0").
std::string HexDigits(std::uint32_t value, std::size_t width = 1);
// Bytes as upper-case hexadecimal digits, two a byte, nothing between.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace h8::settings
