#include "viewer/Measure.h"

#include <algorithm>
#include <cmath>

namespace h8::viewer {

using workbench::Record;

std::optional<std::size_t> NearestFrame(const Record& record, FrameRange frames, double time) {
    frames.end = std::min(frames.end, record.FrameCount());
    if (frames.Empty()) return std::nullopt;
    const auto& t = record.frameTimeMs;
    const auto begin = t.begin() + static_cast<std::ptrdiff_t>(frames.first);
    const auto end = t.begin() + static_cast<std::ptrdiff_t>(frames.end);
    auto it = std::lower_bound(begin, end, time,
                               [](std::int64_t a, double b) { return static_cast<double>(a) < b; });
    if (it == end) return frames.end - 1;
    if (it != begin && time - static_cast<double>(*(it - 1)) <= static_cast<double>(*it) - time) {
        --it;
    }
    return static_cast<std::size_t>(it - t.begin());
}

double TypicalIntervalMs(const Record& record, FrameRange frames) {
    frames.end = std::min(frames.end, record.FrameCount());
    if (frames.end < frames.first + 2) return 0;
    const std::size_t intervals = frames.end - frames.first - 1;
    const std::size_t samples = std::min<std::size_t>(intervals, 255);
    std::vector<double> dt(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t k = frames.first + i * intervals / samples;
        dt[i] = static_cast<double>(record.frameTimeMs[k + 1] - record.frameTimeMs[k]);
    }
    std::nth_element(dt.begin(), dt.begin() + static_cast<std::ptrdiff_t>(samples / 2), dt.end());
    return dt[samples / 2];
}

Reading ReadingOf(const Record& record, std::size_t frame) {
    return {frame, record.frameTimeMs[frame], record.value1[frame], record.value2[frame]};
}

Difference DifferenceOf(const Reading& a, const Reading& b, workbench::RecordFormat format) {
    Difference d;
    const double ticks = static_cast<double>(b.time - a.time);
    d.dt = format == workbench::RecordFormat::Csv ? ticks / 1000.0 : ticks;
    d.dValue1 = static_cast<double>(b.value1) - a.value1;
    d.dValue2 = static_cast<double>(b.value2) - a.value2;
    if (d.dt != 0) {
        d.slope1 = d.dValue1 / d.dt;
        d.slope2 = d.dValue2 / d.dt;
    }
    return d;
}

AlignedStep AlignAtStep(const Record& record, const workbench::StepFigures& step,
                        const workbench::ValueScales& scales) {
    AlignedStep out;
    const std::size_t end = std::min(step.endFrame, record.FrameCount());
    const double perDegree = scales.value1PerDegree != 0 ? scales.value1PerDegree : 1.0;
    const double secondsPerTick = record.format == workbench::RecordFormat::Csv ? 0.001 : 1.0;
    for (std::size_t k = step.firstFrame; k < end; ++k) {
        out.timeS.push_back(static_cast<double>(record.frameTimeMs[k] - step.timeMs) *
                            secondsPerTick);
        out.value.push_back(record.value1[k] / perDegree - step.startValue);
    }
    out.setChange = step.setTemperature - step.startValue;
    return out;
}

AlignedStep ShareOfStep(const AlignedStep& step) {
    AlignedStep out;
    out.setChange = 1;
    if (!(std::abs(step.setChange) > 1e-9)) return out;
    out.timeS = step.timeS;
    out.value.reserve(step.value.size());
    for (const double v : step.value) out.value.push_back(v / step.setChange);
    return out;
}

std::vector<ColumnSpan> AlignedColumns(const AlignedStep& step, double t0, double t1,
                                       std::size_t columns) {
    std::vector<ColumnSpan> out(columns);
    if (columns == 0 || !(t1 > t0)) return out;
    const double perColumn = (t1 - t0) / static_cast<double>(columns);
    for (std::size_t k = 0; k < step.timeS.size(); ++k) {
        const double t = step.timeS[k];
        if (t < t0 || t >= t1) continue;
        const auto c = std::min(columns - 1, static_cast<std::size_t>((t - t0) / perColumn));
        ColumnSpan& s = out[c];
        const double v = step.value[k];
        if (!s.valid) {
            s = {v, v, true};
        } else {
            s.lo = std::min(s.lo, v);
            s.hi = std::max(s.hi, v);
        }
    }
    return out;
}

}  // namespace h8::viewer
