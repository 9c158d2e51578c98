#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimFrames.h"

namespace h8::sim {

// The faults a test can ask for, each counted in frames (1 = the first
// frame sent).  An "every" of 0 turns that fault off.
struct FaultConfig {
    std::size_t splitAt = 0;  // 1..4: first burst holds bytes 0..splitAt-1
    int splitGapMs = 100;
    int splitEvery = 0;
    int noiseBytes = 0;  // appended to the frame's burst
    int noiseEvery = 0;
    std::size_t shortLength = 0;  // 0..4 bytes of the frame sent
    int shortEvery = 0;
    int pauseAfter = 0;  // after this frame, nothing for pauseMs
    int pauseMs = 0;
    int hangUpAfter = 0;     // after this frame the line is hung up
    int hangUpDelayMs = 20;  // from the frame's last byte to the hang-up
    std::uint32_t seed = 1;
};

struct Burst {
    int delayMs = 0;  // after the previous burst of the same frame
    std::vector<std::uint8_t> bytes;
};

// What goes on the line for one frame, and what follows it.
struct FramePlan {
    std::vector<Burst> bursts;
    int pauseAfterMs = 0;
    bool hangUpAfter = false;
};

class FaultPlan {
  public:
    explicit FaultPlan(const FaultConfig& config);
    // `number` counts from 1.  Noise bytes come from a generator seeded by
    // the configuration, so a run can be repeated byte for byte.
    FramePlan Plan(int number, const MonitorFrame& frame);

  private:
    std::uint8_t NextNoise();
    FaultConfig config_;
    std::uint32_t state_;
};

}  // namespace h8::sim
