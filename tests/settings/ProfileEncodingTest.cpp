// Settings files as editors save them: Shift-JIS from a Japanese Windows,
// UTF-8 from a Linux editor, UTF-8 and UTF-16 with a byte-order mark from
// Notepad.  Shift-JIS bytes are written out with the text in a comment.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ProfileText.h"
#include "support/Pty.h"

namespace h8::settings {
namespace {

using std::string_literals::operator""s;

// An empty optional, named so that table rows stay readable. In a read row it means the key is not
// found, which differs from a found key with an empty value; in a write row it means the write is
// refused and there is no new file text.
const std::optional<std::string> kNone;

// UTF-16 bytes of a text, with the byte-order mark when the text starts with
// U+FEFF.
std::string Utf16(std::u16string_view units, bool bigEndian = false) {
    // Each 16-bit unit is split into two bytes, low byte first unless bigEndian is set. U+FEFF so
    // becomes FF FE in the little-endian form and FE FF in the big-endian one. A character above
    // U+FFFF already arrives as two surrogate units, so no pairing is needed here.
    std::string out;
    for (const char16_t u : units) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// In C++20 a u8 literal has char8_t elements and does not convert to std::string, so the bytes are
// copied one by one. The length comes from the view, not from a search for a NUL.
std::string Utf8(std::u8string_view s) {
    return std::string(s.begin(), s.end());
}

// Turns the encoding into text so that a failed comparison prints a word instead of a number. The
// tests compare these texts, not the enum values, so a new encoding needs its own case: two values
// that both fall through to "?" would compare equal.
const char* Name(ProfileEncoding e) {
    switch (e) {
        case ProfileEncoding::Utf8:
            return "Utf8";
        case ProfileEncoding::ShiftJis:
            return "ShiftJis";
        case ProfileEncoding::Utf8Bom:
            return "Utf8Bom";
        case ProfileEncoding::Utf16Le:
            return "Utf16Le";
        case ProfileEncoding::Utf16Be:
            return "Utf16Be";
    }
    return "?";
}

// A byte-order mark decides before the content does: EF BB BF followed by the stray byte 83 is
// still Utf8Bom. Without a mark, bytes that form proper UTF-8 text give Utf8, which includes an
// empty or pure ASCII file, and the malformed rows give ShiftJis. F4 90 80 80, for instance, would
// encode 110000 hex, past the last code point 10FFFF. The UTF-16 rows need the s suffix because a
// plain literal would end at its first NUL when it becomes a std::string.
TEST(ProfileEncoding, DecidedFromTheBytes) {
    struct {
        const char* name;
        std::string bytes;
        ProfileEncoding expected;
    } cases[] = {
        {"empty", "", ProfileEncoding::Utf8},
        {"ascii", "[COM]\r\nCOMPORT=4\r\n", ProfileEncoding::Utf8},
        {"utf8_japanese", Utf8(u8"[設定]\n温度=二百\n"), ProfileEncoding::Utf8},
        {"utf8_four_bytes", "k=\xF0\x9F\x8C\xA1", ProfileEncoding::Utf8},
        {"shift_jis", "[COM] \x83\x5d\r\n", ProfileEncoding::ShiftJis},  // ゾ
        // Valid UTF-8 only as a C1 control: the Shift-JIS ﾂ followed by ー.
        {"c1_control_is_not_text", "[S]\r\n\xC2\x81[\r\n", ProfileEncoding::ShiftJis},
        {"overlong", "k=\xC0\x80", ProfileEncoding::ShiftJis},
        {"surrogate", "k=\xED\xA0\x80", ProfileEncoding::ShiftJis},
        {"cut_sequence", "k=\xE3\x81", ProfileEncoding::ShiftJis},
        {"above_unicode", "k=\xF4\x90\x80\x80", ProfileEncoding::ShiftJis},
        {"utf8_mark", "\xEF\xBB\xBF[COM]", ProfileEncoding::Utf8Bom},
        {"utf8_mark_with_bad_bytes", "\xEF\xBB\xBF\x83\x5d", ProfileEncoding::Utf8Bom},
        {"utf16le_mark", "\xFF\xFE[\0"s, ProfileEncoding::Utf16Le},
        {"utf16be_mark", "\xFE\xFF\0["s, ProfileEncoding::Utf16Be},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(Name(DetectEncoding(c.bytes)), Name(c.expected)) << c.name;
    }
}

// One row of a read table. The file, section and key are given in the file's own bytes, except
// that names and values of a UTF-16 file are UTF-8. The name becomes part of the test's name, so
// it must be unique within its block and use letters, digits and underscores.
struct ReadCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    // Compared as an optional, so a missing key and an empty value are different results.
    std::optional<std::string> expected;
};

// GoogleTest finds this overload through the parameter's namespace and uses it to print the row.
// It keeps raw Shift-JIS and UTF-16 bytes out of the test listing.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// The class has no state of its own; it lets several tables run through one test body. The prefix
// of each table, such as ShiftJis or Utf8, keeps their test names apart.
class EncodedReadTest : public ::testing::TestWithParam<ReadCase> {};

// No encoding is passed in, so ReadValue has to settle it from the file bytes. A row meant for
// Shift-JIS must therefore hold at least one sequence that is not UTF-8 text. In "k=\xe9\r\n" that
// is E9 followed by a carriage return, where UTF-8 would need a continuation byte.
TEST_P(EncodedReadTest, ReadsCharacterByCharacter) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ReadValue(c.file, c.section, c.key), c.expected);
}

// ゾ is 83 5D, ー 81 5B, ア 83 41, ヂ 83 61, ソ 83 5C, 設定 90 DD 92 E8.
INSTANTIATE_TEST_SUITE_P(
    ShiftJis, EncodedReadTest,
    ::testing::Values(
        ReadCase{"comment_after_header_holds_bracket_byte",
                 "[COM] ;\x83\x5d\x81\x5b\r\nCOMPORT=4\r\n", "COM", "COMPORT", "4"},
        ReadCase{"name_ending_in_bracket_byte", "[\x83\x5d]\r\nk=1\r\n", "\x83\x5d", "k", "1"},
        ReadCase{"unclosed_header_with_bracket_byte_is_no_header", "[SET]\r\n[\x83\x5d\r\nTs=2\r\n",
                 "SET", "Ts", "2"},
        ReadCase{"second_byte_letter_never_folds", "[SET]\r\n\x83\x61=2\r\n\x83\x41=1\r\n", "SET",
                 "\x83\x41", "1"},
        ReadCase{"section_second_byte_never_folds", "[\x83\x61]\r\nk=2\r\n[\x83\x41]\r\nk=1\r\n",
                 "\x83\x41", "k", "1"},
        ReadCase{"ascii_letters_still_fold", "; \x90\xdd\x92\xe8\r\n[set]\r\nts=5\r\n", "SET", "TS",
                 "5"},
        ReadCase{"double_byte_key_and_value", "[SET]\r\n\x90\xdd\x92\xe8 = \x83\x5c \r\n", "SET",
                 "\x90\xdd\x92\xe8", "\x83\x5c"},
        ReadCase{"header_bracket_inside_value_ignored", "[A]\r\nk=\x83\x5d\r\n[B]\r\nk=2\r\n", "B",
                 "k", "2"},
        ReadCase{"quotes_around_double_byte_text", "[S]\r\nk=\"\x83\x5c\"\r\n", "S", "k",
                 "\x83\x5c"},
        ReadCase{"lone_lead_at_end_of_file", "[S]\r\nk=\x83", "S", "k", "\x83"},
        ReadCase{"single_byte_katakana_stands_alone", "[S\xb6]\r\nk=1\r\n", "S\xb6", "k", "1"}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// A lead byte takes only a trail byte (40-7E, 80-FC) into its character;
// before anything else it stands alone, and a line break always ends the
// line.  E9 and 83 are lead bytes; ゾ is 83 5D.
INSTANTIATE_TEST_SUITE_P(
    LeadBeforeNoTrail, EncodedReadTest,
    ::testing::Values(
        ReadCase{"value_ending_in_lead_before_crlf", "[SET]\r\nk=\xe9\r\nPs=0.008\r\n", "SET", "k",
                 "\xe9"},
        ReadCase{"line_after_lead_before_crlf_kept", "[SET]\r\nk=\xe9\r\nPs=0.008\r\n", "SET", "Ps",
                 "0.008"},
        ReadCase{"line_after_lead_before_lf_kept", "[SET]\nk=\xe9\nPs=0.008\n", "SET", "Ps",
                 "0.008"},
        ReadCase{"line_after_lead_before_lone_cr_kept", "[SET]\rk=\x83\rPs=0.008\r", "SET", "Ps",
                 "0.008"},
        ReadCase{"header_after_lead_before_line_break_kept", "[A]\r\nk=\x83\r\n[B]\r\nk=2\r\n", "B",
                 "k", "2"},
        ReadCase{"key_after_lead_before_lf_kept", "[A]\nx=\x83\nk=2\n", "A", "k", "2"},
        ReadCase{"blank_after_lead_is_trimmed", "[S]\r\nk=\x83 \r\n", "S", "k", "\x83"},
        ReadCase{"tab_after_lead_is_trimmed", "[S]\r\nk=\x83\t\r\n", "S", "k", "\x83"},
        ReadCase{"equals_sign_after_lead_splits_the_line", "[S]\r\n\x81=1\r\n", "S", "\x81", "1"},
        ReadCase{"closing_quote_after_lead_still_closes", "[S]\r\nk='\x83'\r\n", "S", "k", "\x83"},
        ReadCase{"bracket_after_lead_is_its_trail", "[\x83]\r\nk=1\r\n", "\x83]", "k", kNone},
        ReadCase{"bracket_after_lead_is_its_trail_in_the_name", "[\x83]]\r\nk=1\r\n", "\x83]", "k",
                 "1"}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// Whether a byte after a lead byte is its trail shows in the cut of a long
// value: a character is cut whole.
TEST(ProfileEncoding, OnlyTrailBytesJoinALeadByte) {
    // The second bytes sit on the edges of the two trail ranges: 3F and 40, 7E and 7F, 7F and 80,
    // FC and FD. The others are bytes with a meaning of their own in a settings line, such as tab,
    // blank, '=' and ']', or lie inside a range.
    struct {
        unsigned char second;
        bool trail;
    } cases[] = {{0x00, false}, {0x09, false}, {0x20, false}, {0x3D, false}, {0x3F, false},
                 {0x40, true},  {0x5D, true},  {0x7E, true},  {0x7F, false}, {0x80, true},
                 {0xA0, true},  {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
    for (const auto& c : cases) {
        // The closing x keeps a tab or blank in second place from being trailing space, which
        // would be trimmed off the value. The s suffix matters too: adding a char to a plain
        // literal would move a pointer instead of appending.
        const std::string value = "\x83"s + static_cast<char>(c.second) + "x";
        const std::string file = "[S]\r\nk=" + value + "\r\n";
        // 83 can never start a UTF-8 character, so each of these files must count as Shift-JIS.
        // The check is an ASSERT because the cuts below mean nothing under another encoding.
        ASSERT_EQ(DetectEncoding(file), ProfileEncoding::ShiftJis) << int(c.second);
        // The NUL ends nothing here: the reader's caller cuts at it.
        EXPECT_EQ(ReadValue(file, "S", "k"), value) << int(c.second);
        // With room for one byte, a pair such as 83 5D does not fit and nothing is left, while in
        // 83 3D the 83 is a character by itself and stays.
        EXPECT_EQ(ReadValue(file, "S", "k", 1), c.trail ? "" : "\x83") << int(c.second);
        // Two bytes hold either one pair or two single characters, so both kinds give the same
        // result. For 83 20 the blank stays: the value is trimmed before the cut, not after it.
        EXPECT_EQ(ReadValue(file, "S", "k", 2), value.substr(0, 2)) << int(c.second);
    }
}

// Read by Shift-JIS rules, each of these would lose a line or a header.
INSTANTIATE_TEST_SUITE_P(
    Utf8, EncodedReadTest,
    ::testing::Values(
        ReadCase{"comment_after_header", Utf8(u8"[COM] # 通信ポート\nCOMPORT=4\n"), "COM",
                 "COMPORT", "4"},
        ReadCase{"double_byte_section_and_key", Utf8(u8"[設定]\n温度=二百\n"), Utf8(u8"設定"),
                 Utf8(u8"温度"), Utf8(u8"二百")},
        ReadCase{"value_ending_in_lead_like_byte", Utf8(u8"[S]\nk=ト\nj=2\n"), "S", "j", "2"},
        ReadCase{"quoted", Utf8(u8"[S]\nk=\"ポート\"\n"), "S", "k", Utf8(u8"ポート")},
        ReadCase{"four_byte_character", "[S]\n\xF0\x9F\x8C\xA1=1\n", "S", "\xF0\x9F\x8C\xA1", "1"}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// The mark must be taken off before the first line is parsed, or the header behind it would not
// start with '['. UTF-16 text comes back as UTF-8, with a lone surrogate read as U+FFFD (EF BF BD)
// and half a unit at the end ignored. Two literals are split on purpose: a b straight after \xBD
// would be read as another hex digit, and a 2 straight after \0 as part of the octal escape.
INSTANTIATE_TEST_SUITE_P(
    Marked, EncodedReadTest,
    ::testing::Values(ReadCase{"utf8_mark_first_section", "\xEF\xBB\xBF[COM]\r\nCOMPORT=4\r\n",
                               "COM", "COMPORT", "4"},
                      ReadCase{"utf8_mark_first_key_before_any_section",
                               "\xEF\xBB\xBFk=1\r\n[S]\r\n", "S", "k", kNone},
                      ReadCase{"utf8_mark_only", "\xEF\xBB\xBF", "COM", "COMPORT", kNone},
                      ReadCase{"utf16le_first_section", Utf16(u"\uFEFF[COM]\r\nCOMPORT=4\r\n"),
                               "COM", "COMPORT", "4"},
                      ReadCase{"utf16le_text_as_utf8", Utf16(u"\uFEFF[設定]\r\n温度 = 二百 \r\n"),
                               Utf8(u8"設定"), Utf8(u8"温度"), Utf8(u8"二百")},
                      ReadCase{"utf16le_names_fold", Utf16(u"\uFEFF[com]\r\ncomport=4\r\n"), "COM",
                               "COMPORT", "4"},
                      ReadCase{"utf16be_first_section",
                               Utf16(u"\uFEFF[COM]\r\nCOMPORT=4\r\n", true), "COM", "COMPORT", "4"},
                      ReadCase{"utf16_surrogate_pair", Utf16(u"\uFEFF[S]\r\nk=\U0001F321\r\n"), "S",
                               "k", "\xF0\x9F\x8C\xA1"},
                      ReadCase{"utf16_lone_surrogate_reads_as_replacement",
                               Utf16(u"\uFEFF[S]\r\nk=a") + "\x00\xD8"s + Utf16(u"b\r\n"), "S", "k",
                               "a\xEF\xBF\xBD"
                               "b"},
                      ReadCase{"utf16_odd_last_byte_ignored", Utf16(u"\uFEFF[S]\r\nk=1") + "\x32",
                               "S", "k", "1"},
                      ReadCase{"utf16_mark_only", "\xFF\xFE", "S", "k", kNone},
                      ReadCase{"utf16_nul_unit_is_data",
                               Utf16(u"\uFEFF[S]\r\nk=1") + "\0\0"s + Utf16(u"2"), "S", "k",
                               "1\0"
                               "2"s}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// The limit counts bytes of the returned text, and a character that would cross it is dropped
// whole. "aあい" is 1 + 3 + 3 = 7 bytes in UTF-8, so a limit of 6 leaves the 4 bytes of "aあ" and a
// limit of 7 keeps it all. For Shift-JIS the characters have to be counted from the start: in B6
// 83 5C 83 5C a limit of 4 ends after the second 83, which is half a pair, so 3 bytes remain.
TEST(ProfileLongValue, CutToWholeCharacters) {
    struct {
        const char* name;
        std::string file;
        // Counted in UTF-8 bytes for a UTF-16 file: "aあ" takes 4 there, so a limit of 3 leaves
        // "a".
        std::size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"ascii", "[S]\r\nk=abcd\r\n", 3, "abc"},
        {"shift_jis_kept_whole", "[S]\r\nk=ab\x83\x5c\r\n", 4, "ab\x83\x5c"},
        {"shift_jis_not_split", "[S]\r\nk=ab\x83\x5c\r\n", 3, "ab"},
        {"shift_jis_after_katakana", "[S]\r\nk=\xb6\x83\x5c\x83\x5c\r\n", 4, "\xb6\x83\x5c"},
        {"utf8_not_split", Utf8(u8"[S]\nk=aあい\n"), 6, Utf8(u8"aあ")},
        {"utf8_kept_whole", Utf8(u8"[S]\nk=aあい\n"), 7, Utf8(u8"aあい")},
        {"utf8_four_bytes", "[S]\nk=a\xF0\x9F\x8C\xA1\n", 4, "a"},
        {"utf16_as_utf8", Utf16(u"\uFEFF[S]\r\nk=aあ\r\n"), 3, "a"},
    };
    for (const auto& c : cases) {
        // A key that is not found would fail here as well, since an empty optional never equals a
        // string.
        EXPECT_EQ(ReadValue(c.file, "S", "k", c.maxBytes), c.expected) << c.name;
    }
}

// One row of a write table. The before and after texts are whole files, compared byte for byte, so
// line breaks, blanks and the byte-order mark count. As in ReadCase, names and values for a UTF-16
// file are UTF-8.
struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::optional<std::string> after;  // nothing: not stored
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// Shares one body between the write tables in the same way as EncodedReadTest does for reads.
class EncodedWriteTest : public ::testing::TestWithParam<WriteCase> {};

// WriteValue returns the complete new file text, or nothing when it refuses. A stored value is
// then read back through ReadValue, which would show a write that changed how the file is decoded.
// The read must return the value exactly, so a row may not have blanks around its value: those do
// not survive a store and a read.
TEST_P(EncodedWriteTest, KeepsTheEncodingAndEveryOtherLine) {
    const WriteCase& c = GetParam();
    const std::optional<std::string> after = WriteValue(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after);
    if (after) {
        // Skipped for a refused write, where there is no new text to read.
        EXPECT_EQ(ReadValue(*after, c.section, c.key), c.value);
    }
}

// A rewrite replaces just the value: "=2 " with a blank behind it becomes "=a\x83 " and keeps the
// blank. A new key goes at the end of its section and a new section at the end of the file, after
// a CRLF if the last line has no break; a lone CR already counts as one. A section name ending in
// 83 is refused because that byte would take the ']' (5D) as its trail. A key ending in 83 is
// accepted, since '=' (3D) is no trail byte.
INSTANTIATE_TEST_SUITE_P(
    ShiftJis, EncodedWriteTest,
    ::testing::Values(
        WriteCase{"rewrites_under_header_with_comment", "[COM] ;\x83\x5d\r\nCOMPORT=4\r\n", "COM",
                  "COMPORT", "5", "[COM] ;\x83\x5d\r\nCOMPORT=5\r\n"},
        WriteCase{"new_key_in_section_with_comment", "[SET] \x83\x5d\r\nTs=1\r\n[FORM]\r\n", "SET",
                  "Ps", "2", "[SET] \x83\x5d\r\nTs=1\r\nPs=2\r\n[FORM]\r\n"},
        WriteCase{"second_byte_letter_is_another_key", "[S]\r\n\x83\x61=2\r\n", "S", "\x83\x41",
                  "1", "[S]\r\n\x83\x61=2\r\n\x83\x41=1\r\n"},
        WriteCase{"double_byte_value", "[S]\r\n\x83\x61=2\r\n", "S", "\x83\x61", "\x83\x5c",
                  "[S]\r\n\x83\x61=\x83\x5c\r\n"},
        WriteCase{"new_value_ending_in_lone_lead", "[S]\r\n\x83\x61=2\r\n", "S", "k", "\x83",
                  "[S]\r\n\x83\x61=2\r\nk=\x83\r\n"},
        WriteCase{"ascii_file_takes_shift_jis_value", "[S]\r\n", "S", "k", "\x83\x5c",
                  "[S]\r\nk=\x83\x5c\r\n"},
        WriteCase{"new_double_byte_section", "", "\x83\x5d", "k", "1", "[\x83\x5d]\r\nk=1\r\n"},
        WriteCase{"new_section_after_lead_and_line_break", "[S]\r\nk=\x83\r", "T", "x", "1",
                  "[S]\r\nk=\x83\r[T]\r\nx=1\r\n"},
        WriteCase{"line_after_lone_lead_at_end_of_file", "[S]\r\nk=\x83", "S", "j", "1",
                  "[S]\r\nk=\x83\r\nj=1\r\n"},
        WriteCase{"section_after_lone_lead_at_end_of_file", "[S]\r\nk=\x83", "T", "j", "1",
                  "[S]\r\nk=\x83\r\n[T]\r\nj=1\r\n"},
        WriteCase{"rewrite_before_lone_lead_at_end_of_file", "[S]\r\nk=1\r\nj=\x83", "S", "k", "2",
                  "[S]\r\nk=2\r\nj=\x83"},
        WriteCase{"value_ending_in_lone_lead", "[S]\r\n\x83\x61=2 \r\n", "S", "\x83\x61", "a\x83",
                  "[S]\r\n\x83\x61=a\x83 \r\n"},
        WriteCase{"key_ending_in_lone_lead", "[S]\r\n\x83\x61=2\r\n", "S", "k\x83", "1",
                  "[S]\r\n\x83\x61=2\r\nk\x83=1\r\n"},
        WriteCase{"section_ending_inside_character_refused", "", "S\x83", "k", "1", kNone},
        // Without the ソ the rest is UTF-8 and would gain the section ぁ,
        // whose last byte takes the ']' in Shift-JIS.
        WriteCase{"write_that_makes_other_lines_read_differently_refused",
                  "[S]\r\nv=\x83\x5c\r\n[\xe3\x81\x81]\r\nk=2\r\n", "S", "v", "1", kNone},
        // Its last byte leaves the '=' alone: ぁ=2 reads alike either way.
        WriteCase{"write_before_a_key_that_reads_alike", "[S]\r\nv=\x83\x5c\r\n\xe3\x81\x81=2\r\n",
                  "S", "v", "1", "[S]\r\nv=1\r\n\xe3\x81\x81=2\r\n"},
        WriteCase{"write_that_leaves_other_lines_reading_alike",
                  "[S]\r\nv=\x83\x5c\r\nw=\xc3\xa9\r\n", "S", "v", "1",
                  "[S]\r\nv=1\r\nw=\xc3\xa9\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// Added lines end in CRLF even where the file uses LF, while the existing lines keep their own
// breaks. A file with UTF-8 text in it refuses 83 5C, because one such value would make the whole
// file count as Shift-JIS and garble the ポート already there. C2 81 is refused for the same reason:
// it is well formed, but as a C1 control it does not count as text.
INSTANTIATE_TEST_SUITE_P(
    Utf8, EncodedWriteTest,
    ::testing::Values(
        WriteCase{"rewrites_under_header_with_comment", Utf8(u8"[COM] # ポート\nCOMPORT=4\n"),
                  "COM", "COMPORT", "5", Utf8(u8"[COM] # ポート\nCOMPORT=5\n")},
        WriteCase{"double_byte_names_and_value", Utf8(u8"[設定]\n温度=二百\n"), Utf8(u8"設定"),
                  Utf8(u8"温度"), Utf8(u8"三百"), Utf8(u8"[設定]\n温度=三百\n")},
        WriteCase{"ascii_file_takes_utf8_value", "[S]\n", "S", "k", Utf8(u8"ポート"),
                  Utf8(u8"[S]\nk=ポート\r\n")},
        WriteCase{"shift_jis_value_refused", Utf8(u8"[S]\nk=ポート\n"), "S", "k", "\x83\x5c",
                  kNone},
        WriteCase{"c1_control_refused", Utf8(u8"[S]\nk=ポート\n"), "S", "k", "\xC2\x81", kNone}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// The mark stays in front, and a file holding nothing else gets its first section right behind it.
// Values for UTF-16 arrive as UTF-8 and are converted, so one that is not valid UTF-8 is refused.
// Other lines must keep their original units: a lone DC00 elsewhere would turn into U+FFFD if the
// whole file went through UTF-8 and back. An odd last byte stays last, after the new value.
INSTANTIATE_TEST_SUITE_P(
    Marked, EncodedWriteTest,
    ::testing::Values(
        WriteCase{"utf8_mark_kept", "\xEF\xBB\xBF[COM]\r\nCOMPORT=4\r\n", "COM", "COMPORT", "5",
                  "\xEF\xBB\xBF[COM]\r\nCOMPORT=5\r\n"},
        WriteCase{"utf8_mark_only_gets_section", "\xEF\xBB\xBF", "COM", "COMPORT", "5",
                  "\xEF\xBB\xBF[COM]\r\nCOMPORT=5\r\n"},
        WriteCase{"utf8_mark_invalid_value_refused", "\xEF\xBB\xBF[S]\r\n", "S", "k", "\x83\x5c",
                  kNone},
        WriteCase{"utf16le_rewrite", Utf16(u"\uFEFF[COM]\r\nCOMPORT=4\r\n"), "COM", "COMPORT", "5",
                  Utf16(u"\uFEFF[COM]\r\nCOMPORT=5\r\n")},
        WriteCase{"utf16le_new_section", Utf16(u"\uFEFF[COM]\r\nCOMPORT=4"), "FORM", "PIDLeft",
                  "1200", Utf16(u"\uFEFF[COM]\r\nCOMPORT=4\r\n[FORM]\r\nPIDLeft=1200\r\n")},
        WriteCase{"utf16le_mark_only", "\xFF\xFE", "S", "k", "1", Utf16(u"\uFEFF[S]\r\nk=1\r\n")},
        WriteCase{"utf16le_text_from_utf8", Utf16(u"\uFEFF[設定]\r\n温度=二百\r\n"), Utf8(u8"設定"),
                  Utf8(u8"温度"), Utf8(u8"三百"), Utf16(u"\uFEFF[設定]\r\n温度=三百\r\n")},
        WriteCase{"utf16be_rewrite", Utf16(u"\uFEFF[COM]\r\nCOMPORT=4\r\n", true), "COM", "COMPORT",
                  "5", Utf16(u"\uFEFF[COM]\r\nCOMPORT=5\r\n", true)},
        WriteCase{"utf16_lone_surrogate_elsewhere_kept",
                  Utf16(u"\uFEFF[S]\r\nx=") + "\x00\xDC"s + Utf16(u"\r\nk=1\r\n"), "S", "k", "2",
                  Utf16(u"\uFEFF[S]\r\nx=") + "\x00\xDC"s + Utf16(u"\r\nk=2\r\n")},
        WriteCase{"utf16_odd_last_byte_kept_last", Utf16(u"\uFEFF[S]\r\nk=1") + "\x32", "S", "k",
                  "22", Utf16(u"\uFEFF[S]\r\nk=22") + "\x32"},
        WriteCase{"utf16_invalid_value_refused", Utf16(u"\uFEFF[S]\r\n"), "S", "k", "\x83\x5c",
                  kNone}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// The hand-written files of tests/fixtures, each read and then written as
// the program does on its way out.
struct FixtureCase {
    // A name inside the fixture directory. The test's name is made from it as well.
    const char* file;
    // Checked before the writes and again after them, since a store may not change the encoding.
    ProfileEncoding encoding;
    // Must include its line break, because the expected XFLOW line is joined directly behind it.
    std::string comLastLine;  // the line after which a new key of [COM] goes (ASCII for UTF-16)
    // Searched for as "PIDLeft=" followed by this text, so the file must have no blanks around
    // that '='.
    std::string pidLeft;      // the stored text of PIDLeft
    // (section, key, value) as read; names and values in the file's bytes,
    // UTF-8 for a UTF-16 file.
    std::vector<std::array<std::string, 3>> reads;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

// Holds the bytes of one fixture file in memory. The tests work on these bytes or on copies and do
// not write to the file, so they can run in any order.
class FixtureTest : public ::testing::TestWithParam<FixtureCase> {
  protected:
    // H8_FIXTURE_DIR has to be a string literal, as it is joined with "/" by the compiler.
    // GetParam() may be used in this initializer because GoogleTest sets the parameter before it
    // builds the fixture object.
    std::string bytes = test::ReadFileBytes(std::string(H8_FIXTURE_DIR "/") + GetParam().file);

    // True for little-endian alone, which is the byte order InFile produces.
    bool Utf16File() const { return GetParam().encoding == ProfileEncoding::Utf16Le; }
    // A text of the file in the file's own bytes.
    std::string InFile(const std::string& utf8) const {
        // Text for the other encodings is already in the file's bytes; the Shift-JIS row gives its
        // comLastLine that way.
        if (!Utf16File()) return utf8;
        std::string out;
        // The character is the low byte and zero the high one, so 'C' becomes 43 00. The braces
        // matter: with parentheses, std::string would take the first argument as a count and the
        // second as the fill character.
        for (const char c : utf8) out += std::string{c, '\0'};  // ASCII only
        return out;
    }
};

// Checks the fixture before the write test relies on it. An empty file stops the test at once, as
// no read after that would say anything.
TEST_P(FixtureTest, ReadsWhatItsAuthorMeant) {
    const FixtureCase& c = GetParam();
    ASSERT_FALSE(bytes.empty());
    EXPECT_STREQ(Name(DetectEncoding(bytes)), Name(c.encoding));
    for (const auto& [section, key, value] : c.reads) {
        EXPECT_EQ(ReadValue(bytes, section, key), value) << section << "/" << key;
    }
    // XFLOW has to be absent so that storing it in the write test adds a new line instead of
    // rewriting one.
    EXPECT_EQ(ReadValue(bytes, "COM", "XFLOW"), kNone);
}

// Makes a rewrite, a new key, a rewrite in another section and a new section, one after the other,
// then compares the result with the original bytes edited by plain text replacement. That second
// path uses none of the settings code, so a stray change in any other line shows up as a
// difference.
TEST_P(FixtureTest, WritesLikeTheProgramKeepEverythingElse) {
    const FixtureCase& c = GetParam();
    std::string f = bytes;
    // The leading blank is what NumberText puts before a number that is not negative; the file
    // must end up with "COMPORT=5" without it. Each call works on the result of the one before. If
    // a write is refused, value() throws and the test fails there.
    f = WriteValue(f, "COM", "COMPORT", " 5").value();
    f = WriteValue(f, "COM", "XFLOW", " 0").value();
    f = WriteValue(f, "FORM", "PIDLeft", " 1300").value();
    // No fixture may have a section NEW, since the expected text puts it at the very end.
    f = WriteValue(f, "NEW", "k", "v").value();

    std::string expected = bytes;
    // ASSERT_NE leaves just this lambda, not the test, so a text that is not found is reported and
    // the comparison of the whole file still runs. The lambda must return void for the macro to
    // compile.
    auto replace = [&](const std::string& from, const std::string& to) {
        // Takes the first match, so the text has to occur in the intended place before any other.
        // The search is repeated on each call, which lets earlier replacements change the length.
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace(InFile("COMPORT=4"), InFile("COMPORT=5"));
    // The new line ends in CRLF in every fixture, even after "BAUDRATE = 3\n" in the file with LF
    // breaks.
    replace(InFile(c.comLastLine), InFile(c.comLastLine + "XFLOW=0\r\n"));
    replace(InFile("PIDLeft=" + c.pidLeft), InFile("PIDLeft=1300"));
    // Relies on the fixture ending in a line break; otherwise the store would put a CRLF before
    // the header and the texts would differ.
    expected += InFile("[NEW]\r\nk=v\r\n");
    EXPECT_EQ(f, expected);

    EXPECT_STREQ(Name(DetectEncoding(f)), Name(c.encoding));
    EXPECT_EQ(ReadValue(f, "COM", "COMPORT"), "5");
    EXPECT_EQ(ReadValue(f, "COM", "XFLOW"), "0");
    for (const auto& [section, key, value] : c.reads) {
        // These two were given new values above. The comparison is case-sensitive, so a row must
        // spell the keys exactly like this to be skipped, whereas "baudrate" is read again and
        // must still be 3.
        if (key == "COMPORT" || key == "PIDLeft") continue;
        EXPECT_EQ(ReadValue(f, section, key), value) << section << "/" << key;
    }
}

// The first file has the hardest reads. ヂ (83 61) and ア (83 41) differ only as 'a' and 'A' do in
// their second byte, so folding case byte by byte would return 2 for ア instead of 1. The "com" and
// "baudrate" row shows that ASCII letters still fold in the same file.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureTest,
    ::testing::Values(
        FixtureCase{"Mon0-shiftjis-windows.ini",
                    ProfileEncoding::ShiftJis,
                    // ポート名=ＣＯＭ５
                    "\x83\x7c\x81\x5b\x83\x67\x96\xbc=\x82\x62\x82\x6e\x82\x6c\x82\x54\r\n",
                    "1200",
                    {
                        {"COM", "COMPORT", "4"},
                        {"com", "baudrate", "3"},
                        {"SET", "Ts", "200"},
                        {"SET", "Ps", ".008"},
                        {"SET", "Is", "1E-05"},
                        {"SET", "Ds", "0"},
                        {"SET", "\x83\x41", "1"},  // ア, after ヂ=2
                        {"SET", "\x83\x61", "2"},  // ヂ
                        // メモ=ソフト表示ゾーン
                        {"SET", "\x83\x81\x83\x82",
                         "\x83\x5c\x83\x74\x83\x67\x95\x5c\x8e\xa6\x83\x5d\x81\x5b\x83\x93"},
                        // [ゾーン設定] 区分=上段
                        {"\x83\x5d\x81\x5b\x83\x93\x90\xdd\x92\xe8", "\x8b\xe6\x95\xaa",
                         "\x8f\xe3\x92\x69"},
                        {"FORM", "PIDLeft", "1200"},
                        {"FORM", "PIDTop", "2370"},
                    }},
        FixtureCase{"Mon0-utf8-linux.ini",
                    ProfileEncoding::Utf8,
                    "BAUDRATE = 3\n",
                    "-120",
                    {
                        {"COM", "COMPORT", "4"},
                        {"COM", "BAUDRATE", "3"},
                        {Utf8(u8"設定"), Utf8(u8"温度"), Utf8(u8"二百")},
                        {"SET", "Ts", "200"},
                        {"SET", "Is", "1E-05"},
                        {"SET", Utf8(u8"メモ"), Utf8(u8"温度ゾーン")},
                        {"PORTS", "COM5", Utf8(u8"/dev/serial/by-id/usb-ポート-if00")},
                        {"FORM", "PIDLeft", "-120"},
                        {"FORM", "PIDTop", "2370"},
                    }},
        FixtureCase{"Mon0-utf8bom-notepad.ini",
                    ProfileEncoding::Utf8Bom,
                    "BAUDRATE=3\r\n",
                    "1200",
                    {
                        {"COM", "COMPORT", "4"},
                        {"COM", "BAUDRATE", "3"},
                        {"SET", "Ts", "200"},
                        {"SET", Utf8(u8"メモ"), Utf8(u8"温度ゾーン")},
                        {"FORM", "PIDLeft", "1200"},
                    }},
        FixtureCase{"Mon0-utf16le-notepad.ini",
                    ProfileEncoding::Utf16Le,
                    "BAUDRATE=3\r\n",
                    "1200",
                    {
                        {"COM", "COMPORT", "4"},
                        {"COM", "BAUDRATE", "3"},
                        {"SET", "Ts", "200"},
                        {"SET", Utf8(u8"メモ"), Utf8(u8"温度ゾーン")},
                        {"FORM", "PIDLeft", "1200"},
                    }}),
    [](const ::testing::TestParamInfo<FixtureCase>& i) {
        // GoogleTest does not accept '-' or '.' in a test name, so "Mon0-utf8-linux.ini" becomes
        // "Mon0_utf8_linux_ini". File names that differ only in such characters would clash.
        std::string n = i.param.file;
        for (char& ch : n) {
            // Without the cast a byte above 7F could reach isalnum as a negative number, which is
            // undefined.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return n;
    });

}  // namespace
}  // namespace h8::settings
