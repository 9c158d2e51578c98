#pragma once

#include <cstdint>

namespace h8::platform {

// The millisecond tick counter the serial link waits on: milliseconds since
// the system started, read as a signed 32-bit value (it changes sign after
// about 24.8 days and runs over to 0 after about 49.7).
class MsClock {
  public:
    virtual ~MsClock() = default;
    virtual std::int32_t TickCount() = 0;
};

// CLOCK_MONOTONIC in milliseconds, truncated to 32 bits.
class SystemClock final : public MsClock {
  public:
    std::int32_t TickCount() override;
};

}  // namespace h8::platform
