#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "bench/SleepingClock.h"
#include "serial/FrameAssembler.h"
#include "serial/FrameReceiver.h"
#include "serial/SerialDevice.h"

namespace h8::bench {

using RxBuffer = std::array<std::uint8_t, serial::kFrameBytes>;

// The receive path as first built, kept as the reference the benchmarks
// measure against: every 50 ms tick looks at the input queue and, when
// bytes wait, collects the whole frame at once, waiting 170 ms on the tick
// counter between looks.  The thread is held for at least 170 ms after
// every frame, and for good by a line that never goes quiet.
class PollingReceiver final : public serial::FrameReceiver {
  public:
    static constexpr int kTickMs = 50;

    PollingReceiver(serial::SerialDevice& device, SleepingClock& clock,
                    serial::ReceiverEvents events);

    void Attach(std::int32_t handle) override;
    void Detach() override;
    void SetPaused(bool paused) override;

    // Delivers pending window events inside waits of more than 1000 ms.
    void SetEventPump(std::function<void()> pump);

    // The bytes waiting in the driver; what the last successful look found
    // when the look fails.
    std::int32_t InputQueueCount(std::int32_t handle);
    // Collects one frame into `buffer` from position 0 and returns its
    // length: reads what waits, waits 170 ms, and again until a look finds
    // nothing.  0, with `buffer` untouched, when a read fails.
    std::int32_t ReceiveFrame(std::int32_t handle, RxBuffer& buffer);
    // Returns at the first reading of the tick counter more than `ms` after
    // the start, across the counter's sign change and run-over.
    void WaitMs(float ms);

    const RxBuffer& Rx() const { return rxBuffer_; }

  private:
    void Tick();

    serial::SerialDevice& device_;
    SleepingClock& clock_;
    serial::ReceiverEvents events_;
    std::function<void()> pump_;
    QTimer tickTimer_;
    std::int32_t handle_ = 0;
    bool paused_ = true;
    std::int32_t inQueue_ = 0;
    RxBuffer rxBuffer_{};
};

}  // namespace h8::bench
