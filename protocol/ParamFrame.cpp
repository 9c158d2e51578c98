#include "protocol/ParamFrame.h"

#include <cmath>

#include "settings/NumberText.h"

namespace h8::protocol {

namespace {

// The 32-bit two's-complement pattern of the nearest integer; nullopt when
// the value is not finite or the integer lies outside the signed range.
std::optional<std::uint32_t> Pattern(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double integer = RoundHalfEven(value);
    if (integer < -2147483648.0 || integer > 2147483647.0) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(integer));
}

std::optional<std::string> PaddedHex(double value, std::size_t width) {
    const auto pattern = Pattern(value);
    if (!pattern) return std::nullopt;
    return settings::HexDigits(*pattern, width);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

std::optional<double> TextToNumber(const QString& text, const QLocale& locale) {
    QLocale strict = locale;
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(text.trimmed(), &ok);
    // QLocale also reads "nan" and "inf"; neither is a number an operator types.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

double RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::optional<std::string> HexText(double value) {
    return PaddedHex(value, 1);
}

std::optional<std::string> HexPad4(double value) {
    return PaddedHex(value, 4);
}

std::optional<std::string> HexPad8(double value) {
    return PaddedHex(value, 8);
}

std::uint8_t HexPairToByte(char high, char low) {
    return static_cast<std::uint8_t>(HexDigitValue(high) * 16 + HexDigitValue(low));
}

ParamFrameBuild BuildParamFrame(const ParamBuffer& previous,
                                const std::array<QString, kParamBoxCount>& boxTexts,
                                const QLocale& locale) {
    ParamFrameBuild build{previous, {}, std::nullopt};
    ParamBuffer& buffer = build.frame;
    // Set temperature: the first and the last two digits of a text of at
    // least four, so a text longer than four is not cut but loses its middle.
    {
        const auto number = TextToNumber(boxTexts[kSetTemperature], locale);
        const auto text = number ? HexPad4(*number * kTemperatureScale) : std::nullopt;
        if (!text) {
            build.failedBox = kSetTemperature;
            return build;
        }
        build.values[kSetTemperature] = *number;
        const std::string& t = *text;
        buffer[0] = HexPairToByte(t[0], t[1]);
        buffer[1] = HexPairToByte(t[t.size() - 2], t[t.size() - 1]);
    }
    // The three gains: four bytes each from exactly eight digits.
    for (int box = kGainP; box <= kGainD; ++box) {
        const auto number = TextToNumber(boxTexts[static_cast<std::size_t>(box)], locale);
        const auto text = number ? HexPad8(*number * kGainScale) : std::nullopt;
        if (!text) {
            build.failedBox = box;
            return build;
        }
        build.values[static_cast<std::size_t>(box)] = *number;
        const std::size_t first = 2 + 4 * static_cast<std::size_t>(box - kGainP);
        for (std::size_t i = 0; i < 4; ++i) {
            buffer[first + i] = HexPairToByte((*text)[2 * i], (*text)[2 * i + 1]);
        }
    }
    return build;
}

std::optional<int> FillParamFrame(ParamBuffer& buffer,
                                  const std::array<QString, kParamBoxCount>& boxTexts,
                                  const QLocale& locale) {
    const ParamFrameBuild build = BuildParamFrame(buffer, boxTexts, locale);
    buffer = build.frame;
    return build.failedBox;
}

}  // namespace h8::protocol
