#pragma once

#include <string>
#include <string_view>

// Texts of a Shift-JIS settings file (code page 932, as a Japanese Windows
// writes it) as the Unicode text they stand for.
namespace h8::settings {

// The first byte of a double-byte character.
constexpr bool IsShiftJisLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The second bytes that code page 932 allows after a lead byte.
constexpr bool IsShiftJisTrail(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The text as UTF-8.  A lead byte takes the next byte when that is a trail
// byte; ASCII stays as it is; a character the code page does not map (a lone
// lead byte, 80, A0, FD-FF, an unassigned pair) becomes U+FFFD, so every
// platform shows the same text.
std::string ShiftJisToUtf8(std::string_view bytes);

// The platform's code page 932: one double-byte character or single-byte
// katakana (A1-DF) appended to `utf8`; false, with `utf8` as it was, when
// the code page does not map it.
bool AppendCodePage932(std::string_view character, std::string& utf8);

}  // namespace h8::settings
