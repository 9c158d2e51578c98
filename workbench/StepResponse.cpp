#include "workbench/StepResponse.h"

#include <algorithm>
#include <cmath>

namespace h8::workbench {

namespace {

bool SameSetTemperature(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// Seconds of frame k since the set row.
double FrameS(const Record& record, std::size_t k, std::int64_t stepMs) {
    return static_cast<double>(record.frameTimeMs[k] - stepMs) / 1000.0;
}

// Where the line from (t0, v0) to (t1, v1) reaches `level`.
double Crossing(double t0, double v0, double t1, double v1, double level) {
    if (v1 == v0) return t1;
    return t0 + (level - v0) / (v1 - v0) * (t1 - t0);
}

void Measure(const Record& record, const ValueScales& scales, const StepSettings& settings,
             std::size_t runFirstFrame, StepFigures& f) {
    const auto degrees = [&](std::size_t k) { return record.value1[k] / scales.value1PerDegree; };
    const auto time = [&](std::size_t k) { return FrameS(record, k, f.timeMs); };
    const double set = f.setTemperature;
    const std::size_t first = f.firstFrame, end = f.endFrame;
    if (first > runFirstFrame && first - 1 < record.FrameCount())
        f.startValue = degrees(first - 1);
    else if (first < end)
        f.startValue = degrees(first);
    else
        f.startValue = set;
    if (first >= end) return;

    // A clock set back gives a frame an earlier time than the one before: its
    // interval counts as nothing rather than as negative time.
    f.durationS = std::max(0.0, time(end - 1));

    // IAE: trapezoids, the first from the start value's error at the set row.
    double prevT = 0, prevE = std::abs(set - f.startValue);
    for (std::size_t k = first; k < end; ++k) {
        const double t = time(k), e = std::abs(set - degrees(k));
        if (t > prevT) f.iae += (prevE + e) / 2 * (t - prevT);
        prevT = std::max(prevT, t);
        prevE = e;
    }

    // Overshoot, peak and settling answer this step's gains only.
    const std::size_t measured = f.cutFrame ? std::clamp(*f.cutFrame, first, end) : end;
    const double measuredS = measured > first ? std::max(0.0, time(measured - 1)) : 0.0;
    const double stepSize = set - f.startValue;
    const double span = std::abs(stepSize);
    if (span > 1e-9) {
        // Progress towards the set temperature, 0 at the start value and 1 at
        // the set temperature, whichever the direction.
        const auto progress = [&](std::size_t k) { return (degrees(k) - f.startValue) / stepSize; };
        std::optional<double> t10;
        double pt = 0, pr = 0;  // the set row: no progress yet
        std::size_t peak = first;
        double least = 0;
        for (std::size_t k = first; k < end; ++k) {
            const double t = time(k), r = progress(k);
            if (!t10 && r >= 0.1) t10 = Crossing(pt, pr, t, r, 0.1);
            // The frame that passes 10 % may pass 90 % as well.
            if (t10 && !f.riseTimeS && r >= 0.9)
                f.riseTimeS = std::max(0.0, Crossing(pt, pr, t, r, 0.9) - *t10);
            if (k < measured && r > progress(peak)) peak = k;
            if (k < measured) least = std::min(least, r);
            pt = t;
            pr = r;
        }
        f.wrongWayDegrees = std::max(0.0, -least) * span;  // never -0
        const double over = std::max(0.0, progress(peak) - 1.0);
        f.overshootShare = over;
        f.overshootDegrees = over * span;
        if (over > 0) f.peakTimeS = time(peak);
    }

    f.bandDegrees = settings.bandDegrees ? *settings.bandDegrees : settings.bandShare * span;
    if (f.bandDegrees > 0) {
        std::optional<std::size_t> lastOutside;
        for (std::size_t k = measured; k-- > first;) {
            if (std::abs(degrees(k) - set) > f.bandDegrees) {
                lastOutside = k;
                break;
            }
        }
        double entered = 0;
        std::size_t inside = measured - first;
        if (lastOutside) {
            const std::size_t k = *lastOutside;
            inside = measured - 1 - k;
            if (inside > 0) {
                const double edge = degrees(k) > set ? set + f.bandDegrees : set - f.bandDegrees;
                entered =
                    std::max(0.0, Crossing(time(k), degrees(k), time(k + 1), degrees(k + 1), edge));
            }
        }
        const double stay = measuredS - entered;
        if (inside >= kSettledFrames && stay >= 0.25 * entered) {
            f.settled = true;
            f.settlingTimeS = entered;
        }
    }

    // The last tenth of the step's time (at least its last frame).
    const double from = 0.9 * f.durationS;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t k = end; k-- > first;) {
        if (n > 0 && time(k) < from) break;
        sum += degrees(k);
        ++n;
    }
    f.steadyStateError = set - sum / static_cast<double>(n);
}

}  // namespace

std::vector<StepFigures> LocateSteps(const Record& record, std::vector<std::size_t>& runFirst) {
    std::vector<StepFigures> steps;
    runFirst.clear();
    std::optional<double> lastSet;
    std::size_t runFirstFrame = 0;
    const std::size_t frames = record.FrameCount();
    const auto close = [&](std::size_t frameIndex) {
        if (!steps.empty() && steps.back().endFrame == frames)
            steps.back().endFrame = std::clamp(frameIndex, steps.back().firstFrame, frames);
    };
    for (std::size_t i = 0; i < record.events.size(); ++i) {
        const RecordEvent& e = record.events[i];
        if (e.kind == EventKind::Start) {
            close(e.frameIndex);
            lastSet.reset();
            runFirstFrame = std::min(e.frameIndex, frames);
            continue;
        }
        if (e.kind != EventKind::Set || !std::isfinite(e.setTemperature)) continue;
        if (lastSet && SameSetTemperature(*lastSet, e.setTemperature)) {
            // Only the gains: the open step's figures end here.
            StepFigures* open =
                !steps.empty() && steps.back().endFrame == frames ? &steps.back() : nullptr;
            if (open && !open->cutFrame &&
                (e.pGain != open->pGain || e.iGain != open->iGain || e.dGain != open->dGain)) {
                open->cutFrame = std::clamp(e.frameIndex, open->firstFrame, frames);
                open->cutEventIndex = i;
                open->cutTimeS = static_cast<double>(e.timeMs - open->timeMs) / 1000.0;
                open->cutP = e.pGain;
                open->cutI = e.iGain;
                open->cutD = e.dGain;
            }
            continue;
        }
        lastSet = e.setTemperature;
        close(e.frameIndex);
        StepFigures f;
        f.eventIndex = i;
        f.firstFrame = std::min(e.frameIndex, frames);
        f.endFrame = frames;
        f.timeMs = e.timeMs;
        f.setTemperature = e.setTemperature;
        f.pGain = e.pGain;
        f.iGain = e.iGain;
        f.dGain = e.dGain;
        steps.push_back(f);
        runFirst.push_back(runFirstFrame);
    }
    return steps;
}

std::vector<StepFigures> FindSteps(const Record& record, const ValueScales& scales,
                                   const StepSettings& settings) {
    std::vector<std::size_t> runFirst;  // of each step
    std::vector<StepFigures> steps = LocateSteps(record, runFirst);
    for (std::size_t s = 0; s < steps.size(); ++s)
        Measure(record, scales, settings, runFirst[s], steps[s]);
    return steps;
}

}  // namespace h8::workbench
