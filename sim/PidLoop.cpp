#include "sim/PidLoop.h"

#include <algorithm>

namespace h8::sim {

PidLoop::PidLoop(const ControllerParams& params, double heaterMax)
    : params_(params), heaterMax_(std::clamp(heaterMax, 0.0, 1.0)) {}

double PidLoop::Update(double measuredC, double stepS) {
    const double error = (params_.setC - measuredC) * kSetScale;
    const double derivative = first_ || stepS <= 0 ? 0.0 : (error - lastError_) / stepS;
    first_ = false;
    lastError_ = error;

    const double candidate = integral_ + error * stepS;
    const double raw = params_.p * error + params_.i * candidate + params_.d * derivative;
    // Conditional integration: while the output is pinned at a limit and the
    // error pushes further that way, the integral stands still (no wind-up).
    const bool pinnedHigh = raw > heaterMax_ && error > 0;
    const bool pinnedLow = raw < 0 && error < 0;
    if (!pinnedHigh && !pinnedLow) integral_ = candidate;
    const double out = params_.p * error + params_.i * integral_ + params_.d * derivative;
    output_ = std::clamp(out, 0.0, heaterMax_);
    return output_;
}

}  // namespace h8::sim
