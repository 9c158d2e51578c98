#pragma once

#include <optional>

#include "workbench/ProcessModel.h"

namespace h8::workbench {

// The controller's law in the record's units: value-2 units per degree of
// error, seconds of the record,
//   u = kc e + ki integral(e dt) + kd de/dt.
struct ControllerLaw {
    double kc = 0, ki = 0, kd = 0;
};

// P, I, D as the controller takes them (its form and units) in record units.
// In the ideal form an I of 0 or less is no integral action.
ControllerLaw LawOf(double p, double i, double d, const ControllerForm& form);

// Robustness of the loop "model + controller": the peak of the sensitivity
// 1 / |1 + L(jw)| (Ms), the gain margin at the phase crossover (none when the
// phase never reaches -180 degrees) and the phase margin at the gain
// crossover (none when |L| never passes 1).  Where several crossovers lie in
// the band searched, the worst of them.
struct LoopMargins {
    double ms = 0;
    double msFrequency = 0;                // rad per record second
    std::optional<double> gainMargin;      // factor (2 = the gain may double)
    std::optional<double> phaseCrossover;  // rad/s
    std::optional<double> phaseMarginDeg;  // degrees
    std::optional<double> gainCrossover;   // rad/s
    bool stable = false;                   // gain margin above 1 and phase margin above 0
};

// Nothing when the loop's sign is wrong (the controller pushes the way the
// process goes away) or the model has no time constant.
std::optional<LoopMargins> ComputeMargins(const FopdtModel& model, const ControllerLaw& law);

}  // namespace h8::workbench
