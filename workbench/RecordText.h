#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The numbers and times of a record's rows, parsed by hand: the parse runs
// millions of times for a long record.
namespace h8::workbench::detail {

// The date's day number, remembered for the next row: a record's rows share
// their date for a day at a time.
struct DateMemo {
    char text[10] = {};
    std::int64_t days = 0;
    bool valid = false;
};

// A ddd.csv time as ms since 1970 UTC and its offset; `memo` (may be null)
// spares the date's arithmetic while rows share it.
std::optional<std::int64_t> ParseTime(std::string_view s, int* offsetS, DateMemo* memo);
// A whole number that fits 32 bits, an optional sign before it; false otherwise.
bool ParseInt32(std::string_view s, std::int32_t& value);
// Empty: NaN.  Otherwise a whole number text or false.
bool ParseDouble(std::string_view s, double& value);

}  // namespace h8::workbench::detail
