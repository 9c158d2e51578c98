#pragma once

#include <cstdint>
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

}  // namespace h8::settings
