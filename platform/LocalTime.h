#pragma once

#include <cstdint>
#include <string>

#include "platform/CivilTime.h"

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

// The reading in the records' text form (IsoLocalTime of CivilTime.h).
inline std::string IsoLocalTime(const LocalTime& t) {
    return IsoLocalTime(t.msSinceEpoch, t.offsetSeconds);
}

}  // namespace h8::platform
