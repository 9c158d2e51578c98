/*
 * Builds the bursts for one frame by applying the faults in a fixed order: cut short, then noise
 * appended, then split, so splitAt counts bytes of the already altered frame. The noise state
 * carries over between frames, so repeating a run needs the same sequence of Plan calls.
 */
#include "sim/FaultPlan.h"

#include <algorithm>

namespace h8::sim {

namespace {
bool Hits(int every, int number) {
    return every > 0 && number % every == 0;
}
}  // namespace

// A zero state would stay zero through every shift and xor, so seed 0 becomes 1.
FaultPlan::FaultPlan(const FaultConfig& config)
    : config_(config), state_(config.seed ? config.seed : 1) {}

std::uint8_t FaultPlan::NextNoise() {
    // xorshift32: enough to look like line noise, and repeatable.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<std::uint8_t>(state_ >> 24);
}

FramePlan FaultPlan::Plan(int number, const MonitorFrame& frame) {
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    if (Hits(config_.shortEvery, number)) {
        bytes.resize(std::min(config_.shortLength, bytes.size()));
    }
    if (Hits(config_.noiseEvery, number)) {
        for (int k = 0; k < config_.noiseBytes; ++k) bytes.push_back(NextNoise());
    }

    FramePlan plan;
    // For 5 bytes, splitAt 2 gives bursts of 2 and 3; 5 or more leaves one burst, so neither half
    // is empty.
    const bool split =
        Hits(config_.splitEvery, number) && config_.splitAt > 0 && config_.splitAt < bytes.size();
    if (split) {
        const auto cut = bytes.begin() + static_cast<std::ptrdiff_t>(config_.splitAt);
        plan.bursts.push_back({0, {bytes.begin(), cut}});
        plan.bursts.push_back({std::max(0, config_.splitGapMs), {cut, bytes.end()}});
    } else if (!bytes.empty()) {
        plan.bursts.push_back({0, std::move(bytes)});
    }
    if (config_.pauseAfter > 0 && number == config_.pauseAfter) {
        plan.pauseAfterMs = std::max(0, config_.pauseMs);
    }
    plan.hangUpAfter = config_.hangUpAfter > 0 && number == config_.hangUpAfter;
    return plan;
}

}  // namespace h8::sim
