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

// One step: a set row that changed the set temperature, up to the next such
// row, the next start row or the record's end.  Times in seconds since the
// step; values in degrees.
struct StepFigures {
    std::size_t eventIndex = 0;  // the set row in Record::events
    std::size_t firstFrame = 0, endFrame = 0;
    std::int64_t timeMs = 0;
    double setTemperature = 0, pGain = 0, iGain = 0, dGain = 0;
    double startValue = 0;                 // the temperature when 設定 was sent
    std::optional<double> riseTimeS;       // 10 % -> 90 % of the step
    std::optional<double> overshootShare;  // of the step (0.1 = 10 %)
    std::optional<double> overshootDegrees;
    std::optional<double> peakTimeS;
    bool settled = false;
    std::optional<double> settlingTimeS;     // only when settled
    std::optional<double> steadyStateError;  // set - mean of the last stretch
    double iae = 0;                          // integral of |set - value|, degree-seconds
    double durationS = 0;
};

std::vector<StepFigures> FindSteps(const Record& record, const ValueScales& scales,
                                   const StepSettings& settings);

// The step table as CSV (header row, RFC 4180, '.' as the point): the form
// `h8view --steps` prints and the table's export writes.
std::string StepTableCsv(const std::vector<StepFigures>& steps);

}  // namespace h8::workbench
