/*
 * Splits code page 932 bytes into characters, copying ASCII directly and passing the others to
 * AppendCodePage932 one at a time.
 */
#include "settings/ShiftJisText.h"

namespace h8::settings {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsSingleByteKatakana(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xA1 && b <= 0xDF;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view bytes) {
    std::string out;
    // A pair usually grows from 2 bytes to 3; katakana grow from 1 to 3, so the string may still
    // reallocate.
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
            ++i;
            continue;
        }
        const bool pair =
            IsShiftJisLead(c) && i + 1 < bytes.size() && IsShiftJisTrail(bytes[i + 1]);
        const std::size_t length = pair ? 2 : 1;
        // Other lone bytes, such as 80 or A0, never reach the platform's converter.
        const bool mapped =
            (pair || IsSingleByteKatakana(c)) && AppendCodePage932(bytes.substr(i, length), out);
        if (!mapped) out += kReplacement;
        // An unmapped pair is skipped whole, giving one U+FFFD for its two bytes.
        i += length;
    }
    return out;
}

}  // namespace h8::settings
