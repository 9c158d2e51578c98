#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbench/Record.h"

namespace h8::workbench {

// How the record's values relate to the set temperature typed at 設定:
// value 1 = temperature x value1PerDegree (h8sim: 4).
struct ValueScales {
    double value1PerDegree = 1.0;
};

struct StepSettings {
    double bandShare = 0.02;            // settling band: this share of the step ...
    std::optional<double> bandDegrees;  // ... or this many degrees when set
};

// One step: a set row that changed the set temperature (the first set row of
// a run always does: what was set before is not in the record), up to the
// next such row, the next start row or the record's end.  A set row that only
// changes gains is no step and does not end one.  Times in seconds since the
// set row; values in degrees; falling steps are measured as rising ones
// mirrored (overshoot is then below the set temperature).
struct StepFigures {
    std::size_t eventIndex = 0;  // the set row in Record::events
    std::size_t firstFrame = 0, endFrame = 0;
    std::int64_t timeMs = 0;
    double setTemperature = 0, pGain = 0, iGain = 0, dGain = 0;
    // The temperature when 設定 was sent: the run's last frame before the
    // set row, or its first frame after when there is none before.
    double startValue = 0;
    // From the first time 10 % of the step is reached to the first time 90 %
    // is reached after it (first crossings, interpolated between frames).
    std::optional<double> riseTimeS;
    // Beyond the set temperature at the step's extreme frame; 0 when it never
    // gets beyond.  peakTimeS only when there is an overshoot.
    std::optional<double> overshootShare;  // of the step (0.1 = 10 %)
    std::optional<double> overshootDegrees;
    std::optional<double> peakTimeS;
    // The band around the set temperature, in degrees (0 for a step of no size
    // without an absolute band: then nothing settles).
    double bandDegrees = 0;
    // Settled: after the last frame outside the band the values stay inside
    // it for at least a quarter of the time it took to get there and for at
    // least kSettledFrames frames, up to the step's end.  The settling time is
    // where the line between the last frame outside and the next one enters
    // the band.
    bool settled = false;
    std::optional<double> settlingTimeS;
    // Set temperature - mean of the step's last tenth in time (settled or not:
    // a response that creeps says how far it still is).
    std::optional<double> steadyStateError;
    // A 設定 that only changed the gains, inside the step: overshoot, peak,
    // settling and the swing the wrong way are measured up to it (the rest
    // answers other gains).  cutEventIndex in Record::events.
    std::optional<std::size_t> cutFrame, cutEventIndex;
    std::optional<double> cutTimeS;
    double cutP = 0, cutI = 0, cutD = 0;  // the gains it set
    // The farthest the values went the wrong way from the start value, in
    // degrees (0 when never), within the same window.
    std::optional<double> wrongWayDegrees;
    double iae = 0;        // integral of |set - value| from the set row on, degree-seconds
    double durationS = 0;  // from the set row to the step's last frame
};

inline constexpr std::size_t kSettledFrames = 3;

// The steps' set rows and bounds from the events alone, nothing measured
// (cheap on any record); runFirst[s] is where the run of step s begins.
std::vector<StepFigures> LocateSteps(const Record& record, std::vector<std::size_t>& runFirst);

std::vector<StepFigures> FindSteps(const Record& record, const ValueScales& scales,
                                   const StepSettings& settings);

}  // namespace h8::workbench
