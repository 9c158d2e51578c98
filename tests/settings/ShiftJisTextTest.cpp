// Shift-JIS texts of the settings file as the window shows them; built for
// Windows too, where the system's code page 932 does the decoding.

#include <gtest/gtest.h>

#include <string>

#include "settings/ShiftJisText.h"

namespace h8::settings {
namespace {

TEST(ShiftJisText, DecodedByCodePage932) {
    struct {
        const char* name;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"ascii_as_is", "Ts=200 \\~", "Ts=200 \\~"},  // 5C and 7E stay ASCII in 932
        {"full_width_digits_and_kanji", "\x82\x51\x82\x4f\x82\x4f\x93\x78", "２００度"},
        {"single_byte_katakana", "\xca\xdf\xd7\xd2\xb0\xc0", "ﾊﾟﾗﾒｰﾀ"},
        {"microsoft_tilde_not_wave_dash", "\x81\x60", "\xef\xbd\x9e"},  // U+FF5E
        {"nec_special_character", "\x87\x40", "①"},
        {"ibm_extension", "\xfa\x40", "ⅰ"},
        {"trail_byte_in_ascii_range", "\x83\x5c\x83\x5d", "ソゾ"},
        {"lone_lead_at_end", "200\x83", "200\xef\xbf\xbd"},
        {"lead_before_no_trail_stands_alone", "\x83 \x83\x3d", "\xef\xbf\xbd \xef\xbf\xbd="},
        {"bytes_no_character_starts_with", "\x80\xa0\xfd\xfe\xff",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShiftJisToUtf8(c.bytes), c.utf8) << c.name;
    }
}

}  // namespace
}  // namespace h8::settings
