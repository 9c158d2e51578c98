/*
 * Checks how single lines are judged: HeaderFields splits a CSV line into its fields or gives
 * nullopt, and IsDatLine accepts or refuses a line as a pair of numbers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/RecordFormat.h"
#include "workbench/RecordRows.h"

namespace h8::workbench {
namespace {

using Names = std::vector<std::string>;

TEST(RecordRowsTest, AHeaderLineSplitsIntoItsFieldsAsQuotedAndUnquoted) {
    std::string header = records::kCsvHeader;
    header.resize(header.size() - 2);  // the line, without its CR LF
    const auto monitor = detail::HeaderFields(header);
    ASSERT_TRUE(monitor.has_value());
    EXPECT_EQ(*monitor, Names(records::kCsvColumnNames.begin(), records::kCsvColumnNames.end()));

    // nullopt means the quoting is broken. An empty line is still one empty field, and a comma at
    // the end adds an empty one.
    const struct {
        const char* line;
        std::optional<Names> fields;
    } cases[] = {
        {"time,event", Names{"time", "event"}},
        {"\"time\",\"ev\"\"ent\",", Names{"time", "ev\"ent", ""}},
        {"\"a,b\",c", Names{"a,b", "c"}},
        {"", Names{""}},
        {"\"never closed", std::nullopt},
        {"in\"side", std::nullopt},
        {"\"x\"y", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::HeaderFields(c.line), c.fields) << c.line;
}

TEST(RecordRowsTest, ADatLineIsTwoWholeNumbersBetweenBlanks) {
    // A CR left at the end is accepted, a comma is no blank, and 99999999999 is refused: it does
    // not fit in 32 bits.
    const struct {
        const char* line;
        bool dat;
    } cases[] = {
        {" 1234 \t 567 ", true},  {"1 2", true},  {"-5\t+6", true},
        {"1 2\r", true},          {"1", false},   {"1 2 3", false},
        {"1,2", false},           {"a b", false}, {"", false},
        {"1 99999999999", false},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::IsDatLine(c.line), c.dat) << c.line;
}

}  // namespace
}  // namespace h8::workbench
