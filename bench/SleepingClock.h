#pragma once

#include <cstdint>

#include "platform/MsClock.h"

namespace h8::bench {

// The tick counter of the receive path as first built, which gives the
// processor away between its looks at the counter.
class SleepingClock : public platform::MsClock {
  public:
    // Gives the processor away for about `ms` milliseconds (0 yields once).
    virtual void SleepMs(int ms) = 0;
};

// The system's counter (platform::SystemClock) and the system's sleep.
class SystemSleepingClock final : public SleepingClock {
  public:
    std::int32_t TickCount() override { return ticks_.TickCount(); }
    void SleepMs(int ms) override;

  private:
    platform::SystemClock ticks_;
};

}  // namespace h8::bench
