#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace h8::protocol {

// The window's frame buffer: 21 bytes, of which the first 16 are the frame
// sent to the controller.  Bytes 14 to 20 are never written.
inline constexpr int kParamBufferSize = 21;
inline constexpr int kParamFrameSize = 16;
using ParamBuffer = std::array<std::uint8_t, kParamBufferSize>;

// The four parameter boxes, in the order they are packed.
inline constexpr int kParamBoxCount = 4;
enum ParamBox : int { kSetTemperature = 0, kGainP = 1, kGainI = 2, kGainD = 3 };

inline constexpr double kTemperatureScale = 10.0;
inline constexpr double kGainScale = 10000000.0;

// The whole text as one finite number in `locale`'s format: blanks around it,
// a sign, the locale's decimal separator and an exponent are accepted.
// Digit grouping is refused ("1,000" fails in an English locale): in a gain
// box a stray separator would otherwise be read silently as a factor of 1000.
std::optional<double> TextToNumber(const QString& text, const QLocale& locale);

// Nearest integer, an exact half to the even neighbour.
double RoundHalfEven(double value);

// Upper-case hexadecimal of the nearest integer's 32-bit two's-complement
// pattern, no leading zeros ("0", "7D0", "FFFFFFCE"); nullopt when the value
// is not finite or the integer lies outside the signed 32-bit range.
std::optional<std::string> HexText(double value);

// HexText with "0" put in front up to 4 / 8 characters; a longer text is
// returned whole.
std::optional<std::string> HexPad4(double value);
std::optional<std::string> HexPad8(double value);

// Two hexadecimal digits read as a byte.
std::uint8_t HexPairToByte(char high, char low);

// What the four box texts make: the frame and the four numbers the texts
// denote, each text converted once.  `failedBox` is the first box that does
// not convert, is not finite once scaled or lies outside the 32-bit range;
// the fields before it are rewritten, the later ones kept from `previous`,
// and no number after it is read.
struct ParamFrameBuild {
    ParamBuffer frame{};
    std::array<double, kParamBoxCount> values{};  // set temperature, P, I, D
    std::optional<int> failedBox;
};
ParamFrameBuild BuildParamFrame(const ParamBuffer& previous,
                                const std::array<QString, kParamBoxCount>& boxTexts,
                                const QLocale& locale);

// Rewrites bytes 0 to 13 of `buffer` from the four box texts, one field after
// the other (BuildParamFrame over `buffer`).  Stops at the first box that does not convert, is not
// finite once scaled or lies outside the 32-bit range, and returns its index; the fields before it
// stay rewritten.  nullopt when all four were written.
std::optional<int> FillParamFrame(ParamBuffer& buffer,
                                  const std::array<QString, kParamBoxCount>& boxTexts,
                                  const QLocale& locale);

}  // namespace h8::protocol
