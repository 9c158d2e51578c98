#pragma once

#include <cstdint>
#include <string>

namespace h8::platform {

// One reading of the time of day: UTC milliseconds since 1970 and the
// offset from UTC of the local time in force at that instant, both from the
// same reading of the system's clock and zone.
struct LocalTime {
    std::int64_t msSinceEpoch = 0;
    int offsetSeconds = 0;
};

// Now.  The offset changes only at a whole minute (daylight saving, a new
// zone), so it is looked up once a minute, not for every frame.
LocalTime LocalTimeNow();
// The local offset in force at `msSinceEpoch`, looked up afresh.
LocalTime LocalTimeAt(std::int64_t msSinceEpoch);

// Local time in ISO 8601 with milliseconds and the offset from UTC, never
// "Z": 2026-12-22T16:03:49.123+09:00.  The one text form of a time that the
// records and the messages carry.
std::string IsoLocalTime(std::int64_t msSinceEpoch, int offsetSeconds);
inline std::string IsoLocalTime(const LocalTime& t) {
    return IsoLocalTime(t.msSinceEpoch, t.offsetSeconds);
}

}  // namespace h8::platform
