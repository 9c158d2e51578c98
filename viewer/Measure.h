#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbench/Record.h"
#include "workbench/StepResponse.h"

namespace h8::viewer {

// The frames [first, end) of the record that a chart shows: a run or all.
struct FrameRange {
    std::size_t first = 0, end = 0;
    bool Empty() const { return end <= first; }
};

// The frame nearest to `time` among `frames` (times non-decreasing there, as
// within a run), or none when the range is empty.
std::optional<std::size_t> NearestFrame(const workbench::Record& record, FrameRange frames,
                                        double time);

// The usual time between frames of the range: the median of up to 255
// intervals taken evenly over it (0 with fewer than two frames).  A pause of
// hours in a week's record leaves it as it is.
double TypicalIntervalMs(const workbench::Record& record, FrameRange frames);

// What the cursor reads at one frame.
struct Reading {
    std::size_t frame = 0;
    std::int64_t time = 0;  // ms since 1970 UTC, or the frame number
    std::int32_t value1 = 0, value2 = 0;
};
Reading ReadingOf(const workbench::Record& record, std::size_t frame);

// From point a to point b: the time between them in seconds (in frames for
// ddd.dat), the change of each value and its slope per second (per frame).
struct Difference {
    double dt = 0;
    double dValue1 = 0, dValue2 = 0;
    std::optional<double> slope1, slope2;  // none when dt is 0
};
Difference DifferenceOf(const Reading& a, const Reading& b, workbench::RecordFormat format);

// A step as the overlay draws it: time since the step in seconds and the
// temperature relative to the start value, in degrees, with the set
// temperature's change drawn beside it.
struct AlignedStep {
    std::vector<double> timeS, value;
    double setChange = 0;
};
AlignedStep AlignAtStep(const workbench::Record& record, const workbench::StepFigures& step,
                        const workbench::ValueScales& scales);

// The step as a share of its own size: its values and set change divided by
// the set change (so the set change is 1).  A step of no size has no share:
// its values are left out.
AlignedStep ShareOfStep(const AlignedStep& step);

// The extremes of value 1 and value 2 of each of `columns` pixel columns of
// an aligned step over the times [t0, t1): a step's own frames, at most a
// few hours, are scanned once without a pyramid.
struct ColumnSpan {
    double lo = 0, hi = 0;
    bool valid = false;
};
std::vector<ColumnSpan> AlignedColumns(const AlignedStep& step, double t0, double t1,
                                       std::size_t columns);

}  // namespace h8::viewer
