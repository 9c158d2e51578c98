#include "workbench/Prediction.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace h8::workbench {

namespace {

// The predicted values as a record of their own, in thousandths of a degree,
// so that their figures are measured by the same code as the record's.
StepFigures Figures(const PredictedResponse& p, const PredictionSetup& setup,
                    const StepSettings& settings) {
    constexpr double kPerDegree = 1000;
    Record r;
    RecordEvent start;
    start.kind = EventKind::Start;
    r.events.push_back(start);
    const auto frame = [&](std::int64_t ms, double v) {
        r.frameTimeMs.push_back(ms);
        r.value1.push_back(static_cast<std::int32_t>(std::lround(v * kPerDegree)));
        r.value2.push_back(0);
    };
    frame(-1, setup.startValue);
    RecordEvent set;
    set.kind = EventKind::Set;
    set.timeMs = 0;
    set.frameIndex = 1;
    set.setTemperature = setup.setTemperature;
    r.events.push_back(set);
    for (std::size_t k = 0; k < p.timeS.size(); ++k)
        frame(std::llround(p.timeS[k] * 1000), p.value[k]);
    const auto steps = FindSteps(r, ValueScales{kPerDegree}, settings);
    return steps.empty() ? StepFigures{} : steps.front();
}

}  // namespace

std::optional<PredictedResponse> PredictStep(const FopdtModel& model, const ControllerLaw& law,
                                             const LoopAssumptions& loop,
                                             const PredictionSetup& setup,
                                             const StepSettings& settings) {
    const double tau = model.timeConstantS, theta = std::max(0.0, model.deadTimeS);
    if (!(tau > 0) || setup.timesS.empty() || model.gain == 0 || !std::isfinite(model.gain))
        return std::nullopt;
    const double end = std::max(0.0, setup.timesS.back());
    const double lo = std::min(loop.outputLow, loop.outputHigh);
    const double hi = std::max(loop.outputLow, loop.outputHigh);

    // The step: the controller's own interval, or a fine one that divides
    // the dead time; never more than a few million of them.
    double h =
        loop.intervalS > 0 ? loop.intervalS : std::min(tau / 1000, theta > 0 ? theta / 20 : tau);
    h = std::max(h, end / 4e6);
    if (!(h > 0)) h = 1e-3;
    std::size_t delaySteps = static_cast<std::size_t>(std::lround(theta / h));
    if (loop.intervalS <= 0 && theta > 0) {
        delaySteps = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(theta / h)));
        h = theta / static_cast<double>(delaySteps);
    }
    const double decay = -std::expm1(-h / tau);

    // At rest: the output that holds the start value, the integral holding it.
    const double rest = std::clamp((setup.startValue - model.offset) / model.gain, lo, hi);
    double y = setup.startValue;
    double integral = law.ki != 0 ? rest / law.ki : 0.0;
    double lastError = 0;  // the set temperature was the start value
    std::deque<double> delay(delaySteps, rest);

    PredictedResponse p;
    p.timeS.reserve(setup.timesS.size());
    double t = 0, u = rest;
    double prevT = 0, prevY = y;
    std::size_t next = 0;
    const auto report = [&] {
        while (next < setup.timesS.size() && setup.timesS[next] <= t) {
            const double at = std::max(0.0, setup.timesS[next]);
            const double f = t > prevT ? (at - prevT) / (t - prevT) : 1.0;
            p.timeS.push_back(setup.timesS[next]);
            p.value.push_back(prevY + f * (y - prevY));
            p.output.push_back(u);
            ++next;
        }
    };
    report();
    while (next < setup.timesS.size()) {
        const double error = setup.setTemperature - y;
        const double derivative = (error - lastError) / h;
        lastError = error;
        const double candidate = integral + error * h;
        const double raw = law.kc * error + law.ki * candidate + law.kd * derivative;
        const bool pushesUp = law.ki * error > 0, pushesDown = law.ki * error < 0;
        const bool pinned = (raw > hi && pushesUp) || (raw < lo && pushesDown);
        if (!loop.holdIntegral || !pinned) integral = candidate;
        u = std::clamp(law.kc * error + law.ki * integral + law.kd * derivative, lo, hi);
        double acting = u;
        if (delaySteps > 0) {
            delay.push_back(u);
            acting = delay.front();
            delay.pop_front();
        }
        prevT = t;
        prevY = y;
        y += (model.offset + model.gain * acting - y) * decay;
        t += h;
        report();
    }
    p.figures = Figures(p, setup, settings);
    return p;
}

}  // namespace h8::workbench
