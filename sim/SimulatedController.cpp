/*
 * Runs the PID loop against the plant in fixed 0.1 s steps and scales the results to line values.
 */
#include "sim/SimulatedController.h"

#include <algorithm>
#include <cmath>

namespace h8::sim {

namespace {
std::uint16_t ToU16(double v) {
    // Clamped before the cast, since converting a double outside the 16-bit range is undefined; -3
    // gives 0.
    return static_cast<std::uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0));
}
}  // namespace

Sample ToLineUnits(double temperatureC, double heaterOutput) {
    return {ToU16(temperatureC * kValue1PerDegree), ToU16(heaterOutput * kValue2FullPower)};
}

SimulatedController::SimulatedController(const PlantConfig& plant, const ControllerParams& params,
                                         double heaterMax)
    : plant_(plant, kControlStepS), pid_(params, heaterMax) {}

void SimulatedController::Advance(double seconds) {
    carryS_ += std::max(0.0, seconds);
    // A small tolerance so 10 x 0.1 s makes ten steps, not nine.
    while (carryS_ >= kControlStepS - 1e-9) {
        carryS_ -= kControlStepS;
        // The PID acts on the temperature left by the previous step.
        const double out = pid_.Update(plant_.TemperatureC(), kControlStepS);
        plant_.Step(out);
        elapsedS_ += kControlStepS;
    }
    // The tolerance can leave carryS_ a hair below zero.
    if (carryS_ < 0) carryS_ = 0;
}

Sample SimulatedController::Current() const {
    return ToLineUnits(plant_.TemperatureC(), pid_.Output());
}

}  // namespace h8::sim
