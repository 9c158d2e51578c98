/*
 * Checks ReadValue and WriteValue, which look up and change one key in the text of an INI-style
 * file. Both work on the whole content as a string, and WriteValue hands back the new content, so
 * nothing here is written to disk. One table fixes the results of lookups and another those of
 * edits; a round-trip test then joins the two functions. The last tests chain edits on a fixture
 * file, each starting from the result before it, and run both functions over a million lines.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ProfileText.h"
#include "support/Pty.h"

namespace h8::settings {
namespace {

using std::string_literals::operator""s;

struct ReadCase {
    // Becomes the suffix of the test's name through the lambda at the end of the table, so it must
    // be unique there and hold only letters, digits and underscores, as googletest demands.
    const char* name;
    // The content itself, not a path. It is a std::string because nul_byte_is_data holds a zero
    // byte, at which a C string would end. That case uses the s suffix to keep the full length,
    // and splits its literal after \0 because \02 would be read as a single octal escape.
    std::string file;
    const char* section;
    const char* key;
    // An empty optional means not found. A key with nothing after its equals sign is found, and
    // gives an optional that holds "".
    std::optional<std::string> expected;
};

// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadValueTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadValueTest, ReadsAsAProfileReaderDoes) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ReadValue(c.file, c.section, c.key), c.expected);
}

// Used by both tables: a lookup that finds nothing, or an edit that is refused.
const std::optional<std::string> kNone;

// Names match in either ASCII case, but other bytes must be equal: a key with E9 is not found as
// C9. Only the first section of a name is searched, even when just a later one has the key. Outer
// blanks go first and then one matching pair of quotes, so `" 200 "` keeps its inner blanks. A
// semicolon starts no comment: `;x=1` is a key named `;x`.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValueTest,
    ::testing::Values(
        ReadCase{"plain", "[COM]\r\nCOMPORT=4\r\n", "COM", "COMPORT", "4"},
        ReadCase{"blanks_around_equals_and_value", "[COM]\r\nCOMPORT   =   4   \r\n", "COM",
                 "COMPORT", "4"},
        ReadCase{"tabs_and_odd_blanks_trimmed", "[COM]\r\n\t COMPORT\t=\v\f4\x1a\t\r\n", "COM",
                 "COMPORT", "4"},
        ReadCase{"key_other_case", "[COM]\r\ncomport=4\r\n", "COM", "COMPORT", "4"},
        ReadCase{"section_other_case_and_blanks", "  [ cOm ]  \r\nCOMPORT=4\r\n", "COM", "COMPORT",
                 "4"},
        ReadCase{"requested_names_other_case", "[SET]\r\nTs=200\r\n", "set", "TS", "200"},
        ReadCase{"empty_value_is_empty_not_missing", "[SET]\r\nTs=\r\n", "SET", "Ts", ""},
        ReadCase{"blank_value_is_empty", "[SET]\r\nTs=   \r\n", "SET", "Ts", ""},
        ReadCase{"empty_file", "", "SET", "Ts", kNone},
        ReadCase{"missing_section", "[COM]\r\nTs=1\r\n", "SET", "Ts", kNone},
        ReadCase{"missing_key", "[SET]\r\nPs=1\r\n", "SET", "Ts", kNone},
        ReadCase{"key_in_other_section_only", "[COM]\r\nTs=1\r\n[SET]\r\nPs=2\r\n", "SET", "Ts",
                 kNone},
        ReadCase{"key_before_any_section", "Ts=1\r\n[SET]\r\n", "SET", "Ts", kNone},
        ReadCase{"double_quotes_removed", "[SET]\r\nTs=\"200\"\r\n", "SET", "Ts", "200"},
        ReadCase{"single_quotes_removed", "[SET]\r\nTs='200'\r\n", "SET", "Ts", "200"},
        ReadCase{"blanks_inside_quotes_kept", "[SET]\r\nTs=\" 200 \"\r\n", "SET", "Ts", " 200 "},
        ReadCase{"two_quotes_give_empty", "[SET]\r\nTs=\"\"\r\n", "SET", "Ts", ""},
        ReadCase{"lone_quote_kept", "[SET]\r\nTs=\"\r\n", "SET", "Ts", "\""},
        ReadCase{"mismatched_quotes_kept", "[SET]\r\nTs=\"200'\r\n", "SET", "Ts", "\"200'"},
        ReadCase{"inner_quote_kept", "[SET]\r\nTs=2\"00\r\n", "SET", "Ts", "2\"00"},
        ReadCase{"split_at_first_equals", "[SET]\r\nTs=a=b\r\n", "SET", "Ts", "a=b"},
        ReadCase{"semicolon_part_of_value", "[COM]\r\nPARITY = 2 ; even\r\n", "COM", "PARITY",
                 "2 ; even"},
        ReadCase{"semicolon_starts_a_key_name", "[COM]\r\n;x=1\r\n", "COM", ";x", "1"},
        ReadCase{"commented_key_is_another_key", "[COM]\r\n;PARITY=1\r\n", "COM", "PARITY", kNone},
        ReadCase{"first_duplicate_key_wins", "[SET]\r\nTs=1\r\nts=2\r\n", "SET", "Ts", "1"},
        ReadCase{"only_first_duplicate_section_searched",
                 "[SET]\r\nPs=1\r\n[COM]\r\n[set]\r\nTs=2\r\n", "SET", "Ts", kNone},
        ReadCase{"first_duplicate_section_wins", "[SET]\r\nTs=1\r\n[SET]\r\nTs=2\r\n", "SET", "Ts",
                 "1"},
        ReadCase{"line_without_equals_holds_no_value", "[SET]\r\nTs\r\n", "SET", "Ts", kNone},
        ReadCase{"line_without_equals_skipped_for_later_key", "[SET]\r\nTs\r\nTs=5\r\n", "SET",
                 "Ts", "5"},
        ReadCase{"cr_only_line_ends", "[A]\rx=1\r[SET]\rTs=2\r", "SET", "Ts", "2"},
        ReadCase{"lf_only_line_ends", "[A]\nx=1\n[SET]\nTs=2\n", "SET", "Ts", "2"},
        ReadCase{"mixed_line_ends", "[A]\r\nx=1\r[SET]\nPs=1\r\nTs=2\r", "SET", "Ts", "2"},
        ReadCase{"lf_cr_is_two_breaks", "[SET]\n\rTs=2", "SET", "Ts", "2"},
        ReadCase{"no_final_line_break", "[SET]\r\nTs=2", "SET", "Ts", "2"},
        ReadCase{"header_ends_at_last_bracket", "[a]b]\r\nTs=2\r\n", "a]b", "Ts", "2"},
        ReadCase{"text_after_header_ignored", "[SET] old\r\nTs=2\r\n", "SET", "Ts", "2"},
        ReadCase{"bracket_without_close_is_no_header", "[SET]\r\n[COM\r\nTs=2\r\n", "SET", "Ts",
                 "2"},
        ReadCase{"bracket_line_without_close_can_be_key", "[SET]\r\n[x=1\r\n", "SET", "[x", "1"},
        ReadCase{"empty_section_name", "[]\r\nTs=2\r\n", "", "Ts", "2"},
        ReadCase{"blank_lines_inside_section", "[SET]\r\n\r\n  \r\nTs=2\r\n", "SET", "Ts", "2"},
        ReadCase{"non_ascii_bytes_exact", "[SET]\r\nT\xe9=1\r\n", "SET", "T\xc9", kNone},
        ReadCase{"nul_byte_is_data",
                 "[SET]\r\nTs=1\0"
                 "2\r\n"s,
                 "SET", "Ts",
                 "1\0"
                 "2"s}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    // Passed on as a caller would give it. Leading blanks are dropped, trailing ones are stored,
    // and the text is cut at the first line break: `1\r\n[COM]` stores just 1 and cannot add a
    // line of its own.
    const char* value;
    std::optional<std::string> after;  // nothing: not stored
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteValueTest : public ::testing::TestWithParam<WriteCase> {};

// Compares the complete content, so a byte changed anywhere outside the edited value fails the
// case too.
TEST_P(WriteValueTest, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(WriteValue(c.before, c.section, c.key, c.value), c.after);
}

// A rewrite replaces the old value, with its quotes if it has them, and leaves the blanks around
// it: emptying `Ts = 1 ` leaves two blanks after the equals sign. A new key goes after the
// section's last non-blank line, before the blank lines that set off the next section. Added lines
// end in CRLF even in an LF file, and an unterminated line before them is closed first. Refused
// names could not be read back: a line `[x]=1` would count as a header, since text after the
// bracket is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteValueTest,
    ::testing::Values(
        WriteCase{"creates_file_content", "", "COM", "hCommDev", " 3", "[COM]\r\nhCommDev=3\r\n"},
        WriteCase{"rewrites_in_place", "[COM]\r\nA=1\r\nCOMPORT=4\r\nB=2\r\n", "COM", "COMPORT",
                  " 5", "[COM]\r\nA=1\r\nCOMPORT=5\r\nB=2\r\n"},
        WriteCase{"keeps_spelling_and_blanks", "[com]\r\n  ComPort  =  4  \r\n", "COM", "COMPORT",
                  "12", "[com]\r\n  ComPort  =  12  \r\n"},
        WriteCase{"keeps_lone_cr_of_rewritten_line", "[COM]\rCOMPORT=4\rX=1", "COM", "COMPORT", "5",
                  "[COM]\rCOMPORT=5\rX=1"},
        WriteCase{"replaces_quoted_value", "[SET]\r\nTs=\"200\"\r\n", "SET", "Ts", "300",
                  "[SET]\r\nTs=300\r\n"},
        WriteCase{"fills_empty_value", "[SET]\r\nTs=\r\n", "SET", "Ts", "1", "[SET]\r\nTs=1\r\n"},
        WriteCase{"empties_a_value", "[SET]\r\nTs = 1 \r\n", "SET", "Ts", "",
                  "[SET]\r\nTs =  \r\n"},
        WriteCase{"rewrites_first_duplicate_only", "[SET]\r\nTs=1\r\nTs=2\r\n", "SET", "Ts", "3",
                  "[SET]\r\nTs=3\r\nTs=2\r\n"},
        WriteCase{"new_key_after_last_key_of_section", "[COM]\r\nA=1\r\n\r\n[SET]\r\nTs=1\r\n",
                  "COM", "B", "2", "[COM]\r\nA=1\r\nB=2\r\n\r\n[SET]\r\nTs=1\r\n"},
        WriteCase{"new_key_after_trailing_comment_of_section",
                  "[COM]\r\nA=1\r\n; end of COM\r\n\r\n[SET]\r\n", "COM", "B", "2",
                  "[COM]\r\nA=1\r\n; end of COM\r\nB=2\r\n\r\n[SET]\r\n"},
        WriteCase{"new_key_right_after_bare_header", "[COM]\r\n\r\n[SET]\r\n", "COM", "B", "2",
                  "[COM]\r\nB=2\r\n\r\n[SET]\r\n"},
        WriteCase{"new_key_in_last_section_without_final_break", "[COM]\r\nA=1", "COM", "B", "2",
                  "[COM]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"new_key_after_header_without_final_break", "[COM]", "COM", "B", "2",
                  "[COM]\r\nB=2\r\n"},
        WriteCase{"new_key_goes_into_first_duplicate_section", "[SET]\r\nPs=1\r\n[SET]\r\nTs=1\r\n",
                  "set", "Ts", "2", "[SET]\r\nPs=1\r\nTs=2\r\n[SET]\r\nTs=1\r\n"},
        WriteCase{"new_key_with_lf_file_gets_crlf", "[COM]\nA=1\n[SET]\n", "COM", "B", "2",
                  "[COM]\nA=1\nB=2\r\n[SET]\n"},
        WriteCase{"line_without_equals_is_not_the_key", "[SET]\r\nTs\r\n", "SET", "Ts", "2",
                  "[SET]\r\nTs\r\nTs=2\r\n"},
        WriteCase{"new_section_at_end", "[COM]\r\nA=1\r\n", "FORM", "PIDLeft", " 1200",
                  "[COM]\r\nA=1\r\n[FORM]\r\nPIDLeft=1200\r\n"},
        WriteCase{"new_section_after_last_line_without_break", "[COM]\r\nA=1", "FORM", "PIDTop",
                  "7", "[COM]\r\nA=1\r\n[FORM]\r\nPIDTop=7\r\n"},
        WriteCase{"new_section_after_lone_cr", "[COM]\rA=1\r", "FORM", "PIDTop", "7",
                  "[COM]\rA=1\r[FORM]\r\nPIDTop=7\r\n"},
        WriteCase{"names_trimmed", "", " SET ", " Ts\t", "1", "[SET]\r\nTs=1\r\n"},
        WriteCase{"leading_blanks_of_value_dropped", "", "SET", "Ts", " \t 200 ",
                  "[SET]\r\nTs=200 \r\n"},
        WriteCase{"value_ends_at_line_break", "", "SET", "Ts", "1\r\n[COM]", "[SET]\r\nTs=1\r\n"},
        WriteCase{"same_value_gives_same_bytes", "[SET]\n Ts = 200 \n", "SET", "TS", "200",
                  "[SET]\n Ts = 200 \n"},
        WriteCase{"key_with_equals_refused", "[SET]\r\n", "SET", "a=b", "1", kNone},
        WriteCase{"key_with_line_break_refused", "", "SET", "a\nb", "1", kNone},
        WriteCase{"key_starting_with_bracket_refused", "", "SET", "[x]", "1", kNone},
        WriteCase{"section_with_line_break_refused", "", "S\rT", "k", "1", kNone}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// What the writer stores must read back, through any kind of file around it.
TEST(ProfileRoundTrip, WrittenValuesReadBackAndOthersStay) {
    // From nothing at all to awkward: a header without a line break, a duplicate key, CR-only
    // lines with the section in lower case, and a text with an unclosed `[SET` and two SET
    // sections. In that last one only the second SET holds Ts, so the new line has to go into the
    // first, after `Is=1`, where the reader will look.
    const std::vector<std::string> files = {
        "",
        "[SET]",
        "[SET]\r\nTs=1\r\nTs=2\r\n",
        "[set]\rPs=1\r\r[COM]\rTs=9\r",
        "Ts=0\n[SET\n[COM]\nTs\nPs=3\n[SET]\nIs=1\n[SET]\nTs=4",
    };
    // Not every file has these keys. The comparison below still holds for a missing one, because
    // two empty optionals are equal, so it also catches a key that appears by mistake.
    const std::vector<std::pair<std::string, std::string>> others = {
        {"SET", "Ps"}, {"SET", "Is"}, {"COM", "Ts"}, {"COM", "Ps"}};
    for (const std::string& file : files) {
        // None of these has outer blanks or quotes, since the reader would strip them and the
        // result would differ from what was written. `a b=c;d` shows that a later equals sign and
        // a semicolon survive.
        for (const char* value : {"", "200", ".008", "a b=c;d", "1E-05"}) {
            // PrintToString escapes control characters, so a failure shows which kind of line end
            // the file had.
            SCOPED_TRACE(::testing::Message()
                         << "file=" << ::testing::PrintToString(file) << " value=" << value);
            // value() throws if the edit is refused, which fails the test at this point.
            const std::string after = WriteValue(file, "SET", "Ts", value).value();
            EXPECT_EQ(ReadValue(after, "SET", "Ts"), std::optional<std::string>(value));
            for (const auto& [s, k] : others) {
                EXPECT_EQ(ReadValue(after, s, k), ReadValue(file, s, k)) << s << "/" << k;
            }
        }
    }
}

// A file kept by hand: comments, odd spacing, every kind of line end.
class HandwrittenFile : public ::testing::Test {
  protected:
    // Read again for each test, because googletest builds a new fixture object every time.
    // H8_FIXTURE_DIR has to be defined as a quoted string, as it is joined to the literal after
    // it.
    std::string file = test::ReadFileBytes(H8_FIXTURE_DIR "/Mon0-handwritten.ini");
};

TEST_F(HandwrittenFile, ReadsTheValuesAKeeperMeant) {
    struct {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"COM", "COMPORT", "4"},  // from the first [ com ], not the later [com]
        {"COM", "BAUDRATE", "3"}, {"COM", "DATASIZE", "1"},    {"COM", "PARITY", "2 ; even"},
        {"SET", "Ts", "200"},     {"SET", "Ps", ".008"},       {"SET", "Is", "1E-05"},
        {"SET", "Ds", ""},        {"FORM", "PIDLeft", "-120"}, {"FORM", "PIDTop", "2370"},
        {"TAIL", "last", "1"},    {"COM", "XFLOW", kNone},     {"EMPTY", "x", kNone},
    };
    // With an empty file the two kNone cases below would still pass and the others would each
    // report a mismatch, so stop here with one clear failure.
    ASSERT_FALSE(file.empty());
    for (const auto& c : cases) {
        EXPECT_EQ(ReadValue(file, c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(HandwrittenFile, WritesKeepEveryUnrelatedByte) {
    // Edits go to a copy, because `file` is needed unchanged as the base for the expected text.
    std::string f = file;
    f = WriteValue(f, "COM", "COMPORT", " 5").value();      // rewrite in place
    f = WriteValue(f, "COM", "XFLOW", " 0").value();        // new key in the first [ com ]
    f = WriteValue(f, "FORM", "PIDLeft", " 1200").value();  // rewrite in a CR-only part
    f = WriteValue(f, "EMPTY", "x", "1").value();           // new key after a bare header
    f = WriteValue(f, "TAIL", "next", "2").value();  // new key after the unterminated last line
    f = WriteValue(f, "NEW", "k", "v").value();      // new section

    // Built by plain text replacement and without WriteValue, so that the final comparison is an
    // independent check of every byte.
    std::string expected = file;
    // Replaces only the first occurrence, so `from` must be long enough to hit the right place.
    // The ASSERT leaves just this lambda: if the text is missing, `expected` stays as it was and
    // the test goes on.
    auto replace = [&expected](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("  COMPORT   =   4   \r\n", "  COMPORT   =   5   \r\n");
    // The last non-blank line of the first [ com ] has no equals sign, yet the new key must still
    // come after it.
    replace("this line has no equals sign\r\n", "this line has no equals sign\r\nXFLOW=0\r\n");
    replace("PIDLeft=-120\r", "PIDLeft=1200\r");
    replace("[EMPTY]\r\n", "[EMPTY]\r\nx=1\r\n");
    // The fixture's last line is unterminated, so the first CRLF closes that line before `next=2`
    // can start.
    expected += "\r\nnext=2\r\n[NEW]\r\nk=v\r\n";
    EXPECT_EQ(f, expected);

    EXPECT_EQ(ReadValue(f, "COM", "COMPORT"), "5");
    EXPECT_EQ(ReadValue(f, "COM", "XFLOW"), "0");
    EXPECT_EQ(ReadValue(f, "SET", "Ts"), "200");
}

// Lines that a reader could mishandle with quadratic work still give the
// right answer on a large file.
TEST(ProfileLargeInput, ManyLinesReadAndWriteCorrectly) {
    const std::size_t kLines = 1'000'000;
    struct {
        const char* name;
        std::string line;
    } fillers[] = {{"cr", "\r"}, {"header", "[S]\n"}, {"open_bracket", "[\n"}, {"key", "k=v\r\n"}};
    for (const auto& filler : fillers) {
        SCOPED_TRACE(filler.name);
        std::string file = "[SET]\r\n";
        file.reserve(file.size() + kLines * filler.line.size() + 16);
        for (std::size_t i = 0; i < kLines; ++i) file += filler.line;
        // Only this filler closes SET right after its header; the others stay inside the section.
        const bool sectionEnds = filler.line == "[S]\n";
        const std::string after = WriteValue(file, "SET", "Ts", "7").value();
        EXPECT_EQ(ReadValue(after, "SET", "Ts"), "7");
        // `Ts=7` and its CRLF make 6 bytes. Each filler ends in a line break, so no extra one is
        // needed before the new key.
        EXPECT_EQ(after.size(), file.size() + 6);
        if (sectionEnds) {
            // The header's 7 bytes and the new line's 6 give the 13 compared here. A key placed
            // after the [S] lines would belong to another section.
            EXPECT_EQ(after.compare(0, 13, "[SET]\r\nTs=7\r\n"), 0);
        }
    }
}

}  // namespace
}  // namespace h8::settings
