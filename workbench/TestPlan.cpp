#include "workbench/TestPlan.h"

#include <algorithm>
#include <cmath>

#include "workbench/Margins.h"

namespace h8::workbench {
namespace {

bool Same(double a, double b) {
    return std::fabs(a - b) <= 1e-3 * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

std::optional<TestPreview> PreviewTest(const FopdtModel& model, const ControllerForm& form,
                                       const LoopAssumptions& loop, const StepSettings& settings,
                                       double fromTemperature, const StepChoice& choice,
                                       const std::array<double, 3>& gains) {
    const double horizon = choice.untilSettled
                               ? choice.longestSeconds
                               : std::min(choice.holdSeconds, choice.longestSeconds);
    if (!(choice.size > 0) || !std::isfinite(choice.size) || !(horizon > 0) ||
        !std::isfinite(horizon) || !std::isfinite(fromTemperature)) {
        return std::nullopt;
    }
    for (const double g : gains) {
        if (!std::isfinite(g) || g < 0) return std::nullopt;
    }
    const double interval = model.frameIntervalS > 0 ? model.frameIntervalS : 1.0;
    const double spacing = std::max(interval, horizon / static_cast<double>(kPreviewPoints - 1));
    PredictionSetup setup;
    for (double t = 0; t <= horizon + 1e-9; t += spacing) setup.timesS.push_back(t);
    const ControllerLaw law = LawOf(gains[0], gains[1], gains[2], form);

    TestPreview preview;
    preview.from = fromTemperature;
    preview.to = fromTemperature + choice.SignedStep();
    preview.gains = gains;
    preview.horizonS = horizon;
    setup.startValue = preview.from;
    setup.setTemperature = preview.to;
    auto out = PredictStep(model, law, loop, setup, settings);
    if (!out) return std::nullopt;
    preview.out = std::move(*out);
    if (choice.stepBack) {
        setup.startValue = preview.to;
        setup.setTemperature = preview.from;
        preview.back = PredictStep(model, law, loop, setup, settings);
        if (!preview.back) return std::nullopt;
    }
    preview.highest = std::max(preview.from, preview.to);
    for (const double v : preview.out.value) preview.highest = std::max(preview.highest, v);
    if (preview.back) {
        for (const double v : preview.back->value) preview.highest = std::max(preview.highest, v);
    }
    return preview;
}

std::optional<std::size_t> ModelStepFor(const std::vector<StepAnalysis>& steps) {
    std::optional<std::size_t> any;
    for (std::size_t k = steps.size(); k-- > 0;) {
        if (!steps[k].model) continue;
        if (steps[k].warnings.empty()) return k;
        if (!any) any = k;
    }
    return any;
}

std::optional<std::size_t> VerificationStep(const std::vector<StepAnalysis>& steps,
                                            const std::array<double, 3>& gains) {
    for (std::size_t k = steps.size(); k-- > 0;) {
        const auto& f = steps[k].figures;
        if (steps[k].predicted && steps[k].predictedFrom && Same(f.pGain, gains[0]) &&
            Same(f.iGain, gains[1]) && Same(f.dGain, gains[2])) {
            return k;
        }
    }
    return std::nullopt;
}

}  // namespace h8::workbench
