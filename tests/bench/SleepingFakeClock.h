#pragma once

#include <cstdint>

#include "bench/SleepingClock.h"
#include "support/Fakes.h"

namespace h8::test {

// The sleeping tick counter of the receive path as first built, over a
// FakeClock: a sleep advances the counter by its milliseconds (a yield by
// one), so waits finish at once in real time.
class SleepingFakeClock final : public bench::SleepingClock {
  public:
    explicit SleepingFakeClock(FakeClock& ticks) : ticks_(ticks) {}
    std::int32_t TickCount() override { return ticks_.TickCount(); }
    void SleepMs(int ms) override {
        slept += ms > 0 ? ms : 0;
        ticks_.now = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks_.now) +
                                               static_cast<std::uint32_t>(ms > 0 ? ms : 1));
    }
    long long slept = 0;

  private:
    FakeClock& ticks_;
};

}  // namespace h8::test
