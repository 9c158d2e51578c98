#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <ostream>

#include "sim/FaultPlan.h"
#include "sim/ParamReceiver.h"
#include "sim/SimLink.h"
#include "sim/SimOptions.h"
#include "sim/SimulatedController.h"

namespace h8::sim {

enum ExitStatus : int { kExitDone = 0, kExitOpenFailed = 1, kExitUsage = 2, kExitWriteFailed = 3 };

// The simulator's single-threaded loop: a frame every period, parameter
// frames applied as they arrive, faults as configured.
class Simulator {
  public:
    // Logs may be null.  `info` gets the progress messages.
    Simulator(const SimOptions& options, SimLink& link, std::ostream* txLog, std::ostream* rxLog,
              std::ostream* info);

    // Runs until the frame limit (and the linger time after it), a hang-up
    // (and its linger time), a failed write, or `stop` turning true.
    ExitStatus Run(const std::atomic<bool>& stop);

    int FramesSent() const { return framesSent_; }
    int ParamFramesReceived() const { return paramFrames_; }
    const SimulatedController& Controller() const { return controller_; }

  private:
    struct Pending {
        std::int64_t dueMs;
        std::vector<std::uint8_t> bytes;
        bool last;  // the frame's last burst: its follow-ups happen after it
        int pauseAfterMs;
        bool hangUpAfter;
        int number;
    };

    void FrameSlot(std::int64_t nowMs);
    bool SendDue(std::int64_t nowMs);  // false on a failed write
    void ReadInput(std::int64_t nowMs);
    void Received(const ParamReceiver::Event& e);
    void HangUpNow();

    SimOptions options_;
    SimLink& link_;
    std::ostream* txLog_;
    std::ostream* rxLog_;
    std::ostream* info_;
    SimulatedController controller_;
    FaultPlan faults_;
    ParamReceiver receiver_;
    std::deque<Pending> pending_;
    std::int64_t nextFrameMs_ = 0;
    std::int64_t endMs_ = -1;       // set once no more frames will go out
    std::int64_t hangUpAtMs_ = -1;  // a hang-up waiting for its moment
    int framesSent_ = 0;
    bool held_ = false;  // the hold file was there at the last slot
    int paramFrames_ = 0;
    bool wasAttached_ = false;
};

std::int64_t MonotonicMs();
// CLOCK_MONOTONIC, the clock other processes on the machine can compare with.
double MonotonicSeconds();

}  // namespace h8::sim
