#pragma once

#include <optional>
#include <vector>

#include "workbench/Margins.h"
#include "workbench/ProcessModel.h"
#include "workbench/StepResponse.h"

namespace h8::workbench {

// What the controller is taken to do beyond its gains.
struct LoopAssumptions {
    // Its output's limits in value-2 units (by default those seen in the
    // record: the least and the most value 2 of all frames).
    double outputLow = 0, outputHigh = 0;
    // While the output stands at a limit and the error pushes further that
    // way, the integral is held (conditional integration); false: it keeps
    // integrating.
    bool holdIntegral = true;
    // Its sample interval in record seconds; 0: fine enough to be continuous.
    double intervalS = 0;
};

// The step to predict: from rest at the start value to the set temperature,
// reported at the given times (seconds since the set row, non-decreasing).
struct PredictionSetup {
    double startValue = 0, setTemperature = 0;
    std::vector<double> timesS;
};

struct PredictedResponse {
    std::vector<double> timeS, value, output;  // degrees, value-2 units
    StepFigures figures;                       // measured as a step of the record is
};

// The model under the controller's law.  The loop is taken at rest before
// the step: the model at the start value with the output that holds it
// there (within the limits), the integral holding that output.  The
// derivative acts on the error, as the controller's does.  Nothing when the
// model has no time constant or there are no times.
std::optional<PredictedResponse> PredictStep(const FopdtModel& model, const ControllerLaw& law,
                                             const LoopAssumptions& loop,
                                             const PredictionSetup& setup,
                                             const StepSettings& settings);

}  // namespace h8::workbench
