#pragma once

#include <utility>

#include "serial/SerialDevice.h"

namespace h8::test {

// A watch a test raises by hand: Arrive() and Lose() stand for the event
// loop's wake-ups.  Nothing is reported while disabled or after a loss.
class FakePortWatch final : public serial::PortWatch {
  public:
    explicit FakePortWatch(serial::PortWatchEvents events, FakePortWatch** registry = nullptr)
        : events_(std::move(events)), registry_(registry) {
        if (registry_ != nullptr) *registry_ = this;
    }
    ~FakePortWatch() override {
        if (registry_ != nullptr && *registry_ == this) *registry_ = nullptr;
    }
    void SetEnabled(bool enabled) override { enabled_ = enabled && !lost_; }
    bool IsEnabled() const override { return enabled_; }

    // True when the wake-up reached the handler.
    bool Arrive() {
        if (!enabled_ || !events_.bytesArrived) return false;
        events_.bytesArrived();
        return true;
    }
    bool Lose() {
        if (!enabled_) return false;
        enabled_ = false;
        lost_ = true;
        if (events_.portLost) events_.portLost();
        return true;
    }

  private:
    serial::PortWatchEvents events_;
    FakePortWatch** registry_;
    bool enabled_ = true;
    bool lost_ = false;
};

}  // namespace h8::test
