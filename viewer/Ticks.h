#pragma once

#include <string>
#include <vector>

#include "viewer/ViewRange.h"

namespace h8::viewer {

struct Tick {
    double at = 0;
    std::string label;
};

// Round numbers (1, 2, 5 x 10^n) across `span`, about `pixels` / `spacingPx`
// of them.
std::vector<Tick> NumberTicks(Span span, double pixels, double spacingPx);

// Times (ms since 1970 UTC) on the clock's round steps (seconds, minutes,
// hours, days), labelled in the record's own offset from UTC: the time of
// day, with the date where the span covers more than a day.
std::vector<Tick> TimeTicks(Span spanMs, double pixels, double spacingPx, int utcOffsetS);

// "12:03:04.250" (the date before it when `withDate`), in the record's offset.
std::string TimeText(double ms, int utcOffsetS, bool withDate);

// A number for the readouts: as many decimals as its size asks for.
std::string NumberText(double value, int significant = 4);

}  // namespace h8::viewer
