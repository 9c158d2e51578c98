#pragma once

#include <cstdint>
#include <string>

// The calendar and the one text form of a time, without the clock or Qt:
// the records' writer and their reader both use it.
namespace h8::platform {

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to DaysInMonth
};

bool IsLeapYear(int year);
// 28 to 31; `month` from 1 to 12.
int DaysInMonth(int year, int month);
// Days since 1970-01-01 (negative before it).
std::int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(std::int64_t days);

// Local time in ISO 8601 with milliseconds and the offset from UTC, never
// "Z": 2026-12-22T16:03:49.123+09:00.  The one text form of a time that the
// records and the messages carry.
std::string IsoLocalTime(std::int64_t msSinceEpoch, int offsetSeconds);

}  // namespace h8::platform
