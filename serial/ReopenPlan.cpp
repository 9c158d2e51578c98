/*
 * Decides when a lost port is tried again, as a state machine without timers or I/O: the caller
 * reports events and asks NextAttemptMs for the wait. While the dialog is up, losses and openings
 * go to beforeDialog_, and DialogClosed settles the state.
 */
#include "serial/ReopenPlan.h"

#include <algorithm>

namespace h8::serial {

namespace {
constexpr int kFastAttempts = 10;
constexpr std::int32_t kFastDelayMs = 1000;
constexpr std::int32_t kLongestDelayMs = 60000;
}  // namespace

std::int32_t ReopenDelayMs(int failedAttempts) {
    if (failedAttempts < kFastAttempts) return kFastDelayMs;
    // The tenth failure gives 2000 ms, the fourteenth 32000, and the fifteenth would give 64000
    // and is cut to 60000. The limit of 16 keeps the shift from overflowing.
    const int doublings = std::min(failedAttempts - kFastAttempts + 1, 16);
    return std::min<std::int32_t>(kFastDelayMs << doublings, kLongestDelayMs);
}

void ReopenPlan::PortLost() {
    failedAttempts_ = 0;
    if (state_ == State::Paused) {
        beforeDialog_ = State::Lost;  // the dialog decides what follows
        return;
    }
    state_ = State::Lost;
}

void ReopenPlan::AttemptFailed() {
    // A failure reported while the dialog is up does not lengthen the wait.
    if (state_ == State::Lost) ++failedAttempts_;
}

void ReopenPlan::PortOpened() {
    if (state_ == State::Paused) {
        beforeDialog_ = State::Open;
        return;
    }
    state_ = State::Open;
    failedAttempts_ = 0;
}

void ReopenPlan::DialogShown() {
    // A second call would overwrite beforeDialog_ with Paused.
    if (state_ == State::Paused) return;
    beforeDialog_ = state_;
    state_ = State::Paused;
}

void ReopenPlan::DialogClosed(bool portOpen, bool portClosedByDialog) {
    if (state_ != State::Paused) return;
    failedAttempts_ = 0;
    if (portOpen) {
        state_ = State::Open;
    } else if (portClosedByDialog) {
        state_ = State::ClosedByOperator;
    } else {
        // Cancelled: the port is as the dialog found it.  A lost one is
        // looked for again from the start.
        state_ = beforeDialog_ == State::Open ? State::Lost : beforeDialog_;
    }
}

bool ReopenPlan::Away() const {
    return state_ == State::Lost || (state_ == State::Paused && beforeDialog_ == State::Lost);
}

std::optional<std::int32_t> ReopenPlan::NextAttemptMs() const {
    if (state_ != State::Lost) return std::nullopt;
    return ReopenDelayMs(failedAttempts_);
}

}  // namespace h8::serial
