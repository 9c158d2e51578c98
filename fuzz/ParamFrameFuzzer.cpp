// Any four box texts and any double through the parameter frame builder.
//
// Input: byte 0 picks the locale and the pre-fill of the buffer, bytes 1-8
// are a double for HexPad4/HexPad8 (and are also scaled like a box value),
// the rest is UTF-8 split at the first three NULs into the four box texts.
//
// Properties: bytes 14 to 20 stay 0; the bytes of every field written are
// what its own hexadecimal text says (re-derived here from the same texts),
// fields after a failing one keep their old bytes, and a successful fill
// gives the same bytes whatever the buffer held; a value whose nearest
// integer is in the signed 32-bit range comes back from its hexadecimal text.

#include <QLocale>
#include <QString>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ParamFrame.h"

namespace {

using h8::protocol::FillParamFrame;
using h8::protocol::HexPad4;
using h8::protocol::HexPad8;
using h8::protocol::kParamBoxCount;
using h8::protocol::ParamBuffer;
using h8::protocol::TextToNumber;

void Check(bool ok) {
    if (!ok) std::abort();
}

const QLocale& LocaleFor(std::uint8_t pick) {
    static const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::Japanese, QLocale::Japan),
                                       QLocale(QLocale::German, QLocale::Germany),
                                       QLocale(QLocale::French, QLocale::France)};
    return kLocales[pick % std::size(kLocales)];
}

bool IsUpperHex(const std::string& s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return !s.empty();
}

// The nearest integer with halves to even, as the rounding mode of the
// floating-point unit gives it, or nothing outside the signed 32-bit range.
std::optional<std::int32_t> Nearest(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

// HexPad4/HexPad8 of `v`: nothing exactly when out of range, otherwise
// upper-case digits that read back as the nearest integer.
void CheckHex(double v) {
    const auto want = Nearest(v);
    const auto four = HexPad4(v);
    const auto eight = HexPad8(v);
    Check(want.has_value() == four.has_value());
    Check(want.has_value() == eight.has_value());
    if (!want) return;
    Check(four->size() >= 4 && four->size() <= 8 && IsUpperHex(*four));
    Check(eight->size() == 8 && IsUpperHex(*eight));
    // Leading zeros only as padding.
    Check(four->size() == 4 || (*four)[0] != '0');
    for (const std::string* text : {&*four, &*eight}) {
        const auto bits = static_cast<std::uint32_t>(std::strtoull(text->c_str(), nullptr, 16));
        Check(static_cast<std::int32_t>(bits) == *want);
    }
    Check(eight->substr(8 - four->size()) == *four);
}

std::uint8_t Pair(const std::string& t, std::size_t at) {
    return static_cast<std::uint8_t>(std::strtoul(t.substr(at, 2).c_str(), nullptr, 16));
}

// The bytes of field `box` as its text says, or nothing when the box fails.
std::optional<std::array<std::uint8_t, 4>> FieldBytes(const QString& text, const QLocale& locale,
                                                      int box) {
    const auto number = TextToNumber(text, locale);
    if (!number) return std::nullopt;
    Check(std::isfinite(*number));
    if (box == 0) {
        const auto t = HexPad4(*number * 10.0);
        if (!t) return std::nullopt;
        return std::array<std::uint8_t, 4>{Pair(*t, 0), Pair(*t, t->size() - 2), 0, 0};
    }
    const auto t = HexPad8(*number * 10000000.0);
    if (!t) return std::nullopt;
    return std::array<std::uint8_t, 4>{Pair(*t, 0), Pair(*t, 2), Pair(*t, 4), Pair(*t, 6)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::uint8_t pick = data[0];
    const QLocale& locale = LocaleFor(pick);
    double raw = 0;
    std::memcpy(&raw, data + 1, sizeof raw);
    CheckHex(raw);
    CheckHex(raw * 10.0);
    CheckHex(raw * 10000000.0);

    std::array<QString, kParamBoxCount> texts;
    std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
    for (int i = 0; i < kParamBoxCount; ++i) {
        const std::size_t nul = i + 1 < kParamBoxCount ? rest.find('\0') : std::string_view::npos;
        const std::string_view piece = rest.substr(0, nul);
        texts[static_cast<std::size_t>(i)] =
            QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }

    ParamBuffer before{};
    const std::uint8_t fill = static_cast<std::uint8_t>(pick & 0x80 ? 0xA5 : 0x00);
    for (int i = 0; i < 14; ++i) before[static_cast<std::size_t>(i)] = fill;
    ParamBuffer buffer = before;
    const std::optional<int> failed = FillParamFrame(buffer, texts, locale);

    for (std::size_t i = 14; i < buffer.size(); ++i) Check(buffer[i] == 0);
    Check(!failed || (*failed >= 0 && *failed < kParamBoxCount));

    // Field by field against the bytes its own text gives.
    const int written = failed ? *failed : kParamBoxCount;
    for (int box = 0; box < kParamBoxCount; ++box) {
        const std::size_t first = box == 0 ? 0 : 2 + 4 * static_cast<std::size_t>(box - 1);
        const std::size_t width = box == 0 ? 2 : 4;
        const auto expected = FieldBytes(texts[static_cast<std::size_t>(box)], locale, box);
        if (box < written) {
            Check(expected.has_value());
            for (std::size_t k = 0; k < width; ++k) Check(buffer[first + k] == (*expected)[k]);
        } else {
            if (box == written) Check(!expected.has_value());
            for (std::size_t k = 0; k < width; ++k) Check(buffer[first + k] == before[first + k]);
        }
    }

    if (!failed) {
        ParamBuffer other{};
        other.fill(0);
        for (int i = 0; i < 14; ++i) other[static_cast<std::size_t>(i)] = 0x5A;
        Check(!FillParamFrame(other, texts, locale).has_value());
        Check(other == buffer);
    }
    return 0;
}
