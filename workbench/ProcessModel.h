#pragma once

#include <optional>
#include <string>

#include "workbench/Record.h"
#include "workbench/StepResponse.h"

namespace h8::workbench {

// First order plus dead time: y(t) = y0 + gain * du * (1 - exp(-(t - deadTime)/timeConstant))
// for t > deadTime, in record units per output unit.
struct FopdtModel {
    double gain = 0, timeConstantS = 0, deadTimeS = 0;
    double fitRms = 0;    // residual, in degrees
    double fitShare = 0;  // 1 - residual variance / variance (1 = perfect)
};

// Fits the temperature's response over the step to the controller output of
// the same frames (value 2), from the frames of `step`.
std::optional<FopdtModel> FitFopdt(const Record& record, const StepFigures& step,
                                   const ValueScales& scales);

// The controller's form and units, from the [TUNING] section of Mon0.ini.
// Without it no gains are suggested.
struct ControllerForm {
    double errorPerDegree = 10;          // h8sim: the error in tenths of a degree
    double outputPerValue2 = 1.0 / 700;  // h8sim: output share per value-2 unit
    // parallel: out = P e + I \int e + D de/dt (h8sim)
};

struct SuggestedGains {
    double p = 0, i = 0, d = 0;
    double closedLoopTimeS = 0;
    std::string rule;  // "SIMC"
};

// SIMC (Skogestad) PI/PID from the model, tauC the closed-loop time (the one
// knob; default = dead time), in the controller's form.
SuggestedGains SuggestSimc(const FopdtModel& model, const ControllerForm& form, double tauCS);

}  // namespace h8::workbench
