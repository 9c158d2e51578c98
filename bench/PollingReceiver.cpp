#include "bench/PollingReceiver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace h8::bench {

using serial::kFrameBytes;
namespace {

constexpr float kQuietWaitMs = static_cast<float>(serial::kQuietMs);

// Pumped waits sleep in short slices so that window events keep flowing.
constexpr double kPumpSliceMs = 10.0;

// Whole milliseconds to sleep so that the counter passes `targetGap` ms from
// now, limited to `slice` when events must be pumped in between.
int SleepFor(double targetGap, double slice) {
    double ms = std::floor(targetGap) + 1.0;
    ms = std::min(ms, slice);
    ms = std::min(ms, static_cast<double>(std::numeric_limits<int>::max()));
    return ms < 1.0 ? 1 : static_cast<int>(ms);
}

}  // namespace

PollingReceiver::PollingReceiver(serial::SerialDevice& device, SleepingClock& clock,
                                 serial::ReceiverEvents events)
    : device_(device), clock_(clock), events_(std::move(events)) {
    tickTimer_.setInterval(kTickMs);
    QObject::connect(&tickTimer_, &QTimer::timeout, [this] { Tick(); });
}

void PollingReceiver::Attach(std::int32_t handle) {
    handle_ = handle;
    if (!paused_) tickTimer_.start();
}

void PollingReceiver::Detach() {
    tickTimer_.stop();
    handle_ = 0;
}

void PollingReceiver::SetPaused(bool paused) {
    paused_ = paused;
    if (paused) {
        tickTimer_.stop();
    } else if (handle_ > 0) {
        tickTimer_.start();
    }
}

void PollingReceiver::SetEventPump(std::function<void()> pump) {
    pump_ = std::move(pump);
}

void PollingReceiver::Tick() {
    if (InputQueueCount(handle_) == 0) return;
    const std::int32_t count = ReceiveFrame(handle_, rxBuffer_);
    if (events_.frame) {
        events_.frame(
            std::span<const std::uint8_t>(rxBuffer_.data(), static_cast<std::size_t>(count)));
    }
}

std::int32_t PollingReceiver::InputQueueCount(std::int32_t handle) {
    std::int32_t waiting = 0;
    if (device_.BytesWaiting(handle, waiting)) inQueue_ = waiting;
    return inQueue_;
}

std::int32_t PollingReceiver::ReceiveFrame(std::int32_t handle, RxBuffer& buffer) {
    // The frame is staged and copied only when it is complete, so a failed
    // read leaves `buffer` as the previous frame left it.
    RxBuffer readBuffer;
    RxBuffer frame;
    std::int32_t count = 0;

    for (;;) {
        const std::int32_t waiting = InputQueueCount(handle);
        if (waiting <= 0) break;

        // What does not fit the read buffer waits for the next look.
        const std::int32_t ask = std::min(waiting, kFrameBytes);
        std::int32_t got = 0;
        if (!device_.Read(handle, std::span(readBuffer.data(), static_cast<std::size_t>(ask)),
                          got)) {
            InputQueueCount(handle);
            return 0;
        }
        got = std::clamp(got, 0, ask);

        // Bytes past the last position of the frame buffer are dropped.
        const std::int32_t kept = std::min(got, kFrameBytes - count);
        std::copy_n(readBuffer.begin(), kept, frame.begin() + count);
        count += kept;

        WaitMs(kQuietWaitMs);
    }

    std::copy_n(frame.begin(), count, buffer.begin());
    return count;
}

void PollingReceiver::WaitMs(float ms) {
    const bool pumped = ms > 1000.0f;
    const double slice = pumped ? kPumpSliceMs : std::numeric_limits<double>::infinity();
    auto read = [&] {
        if (pumped && pump_) pump_();
        return clock_.TickCount();
    };

    const std::int32_t t0 = clock_.TickCount();
    double target = static_cast<double>(ms) + static_cast<double>(t0);

    const bool signChange = target > 2147483647.0;
    if (signChange) {
        // The signed reading changes sign before the target is reached.
        for (;;) {
            const std::int32_t now = read();
            if (now < 0) break;
            clock_.SleepMs(SleepFor(2147483647.0 - now, slice));
        }
        target -= 4294967296.0;
    }

    std::int32_t previous = t0;
    for (;;) {
        const std::int32_t now = read();
        if (!(target >= now)) return;
        // Without the correction the target is at most the top value; a
        // reading that has gone past the top without one above the target
        // (a late or coarse reading) is past it all the same.
        if (!signChange && previous >= 0 && now < 0) return;
        previous = now;
        clock_.SleepMs(SleepFor(target - now, slice));
    }
}

}  // namespace h8::bench
