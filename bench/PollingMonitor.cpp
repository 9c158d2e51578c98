// The monitor with the receive path as first built, kept as the "before" of
// the process benchmarks: a 50 ms tick looks for received bytes and collects
// each frame at once, sleeping 170 ms between looks at the queue (the thread
// handles no event meanwhile).  Built for the benchmarks only.
#include <memory>

#include "app/RunMonitor.h"
#include "platform/MsClock.h"
#include "serial/PollingReceiver.h"

int main(int argc, char** argv) {
    h8::platform::SystemClock clock;
    return h8::app::RunMonitor(
        argc, argv, clock,
        [](h8::serial::SerialDevice& device, h8::platform::MsClock& ticks,
           h8::serial::ReceiverEvents events) -> std::unique_ptr<h8::serial::FrameReceiver> {
            return std::make_unique<h8::serial::PollingReceiver>(device, ticks, std::move(events));
        });
}
