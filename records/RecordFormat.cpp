/*
 * Turns values into CSV text and checks at compile time that the header literal matches the column
 * names. CsvRow passes each field through CsvField, so numbers already turned into text by
 * SecondsText or CsvNumber go through the same quoting test.
 */
#include "records/RecordFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace h8::records {

namespace {

// The header row is the column names, in their order.
constexpr bool HeaderIsColumnNames() {
    const std::string_view header = kCsvHeader;
    std::size_t at = 0;
    for (std::size_t c = 0; c < kCsvColumnNames.size(); ++c) {
        // The at++ steps over the comma, so the name comparison starts right after it.
        if (c > 0 && header.substr(at++, 1) != ",") return false;
        if (header.substr(at, kCsvColumnNames[c].size()) != kCsvColumnNames[c]) return false;
        at += kCsvColumnNames[c].size();
    }
    return header.substr(at) == "\r\n";
}
static_assert(HeaderIsColumnNames());

}  // namespace

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvField(fields[i]);
    }
    row += "\r\n";
    return row;
}

std::string SecondsText(std::int64_t ms) {
    // The sign is kept apart because the whole seconds can be 0: -500 gives "-0.500".
    const char* sign = ms < 0 ? "-" : "";
    // Negating as unsigned also covers the lowest int64 value, whose positive counterpart does not
    // fit in int64.
    const std::uint64_t magnitude =
        ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%03llu", sign,
                  static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned long long>(magnitude % 1000));
    return text;
}

std::string CsvNumber(double value) {
    // -0 (typed as such) is the number 0; a sign on it only confuses readers.
    if (value == 0) value = 0;
    // The shortest form of a double needs at most 24 characters, so to_chars can't run out of
    // room.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace h8::records
