#include "settings/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace h8::settings {
namespace {

// Integers: a blank or '-', then the digits.
template <typename Int>
std::string IntegerText(Int value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    return value < 0 ? s : " " + s;
}

// `digits` significant digits as %.<digits>G gives them (to_chars does not
// depend on the locale, so the point is always '.'), then a blank before a
// number that is not negative and no "0" before the point.
template <typename Float>
std::string FloatText(Float value, int digits) {
    if (value == 0) return " 0";  // negative zero included
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string s(buf, r.ptr);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const bool negative = s.front() == '-';
    std::string body = negative ? s.substr(1) : s;
    if (body.size() >= 2 && body[0] == '0' && body[1] == '.') body.erase(0, 1);
    return (negative ? "-" : " ") + body;
}

}  // namespace

std::string NumberText(std::int16_t value) {
    return IntegerText(value);
}
std::string NumberText(std::int32_t value) {
    return IntegerText(value);
}
std::string NumberText(float value) {
    return FloatText(value, 7);
}
std::string NumberText(double value) {
    return FloatText(value, 15);
}

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::string HexDigits(std::uint32_t value, std::size_t width) {
    char text[8];
    std::size_t n = 0;
    do {
        text[sizeof text - ++n] = kHexDigits[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    std::string out(width > n ? width - n : 0, '0');
    out.append(text + sizeof text - n, n);
    return out;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += kHexDigits[b >> 4];
        text += kHexDigits[b & 0xF];
    }
    return text;
}

}  // namespace h8::settings
