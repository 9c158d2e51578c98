// The monitor with the receive path as first built, kept as the "before" of
// the process benchmarks: a 50 ms tick looks for received bytes and collects
// each frame at once, sleeping 170 ms between looks at the queue (the thread
// handles no event meanwhile).  Built for the benchmarks only.
#include <memory>

#include "app/RunMonitor.h"
#include "bench/PollingReceiver.h"
#include "bench/SleepingClock.h"

int main(int argc, char** argv) {
    h8::bench::SystemSleepingClock clock;
    return h8::app::RunMonitor(
        argc, argv, clock,
        [&clock](h8::serial::SerialDevice& device,
                 h8::serial::ReceiverEvents events) -> std::unique_ptr<h8::serial::FrameReceiver> {
            return std::make_unique<h8::bench::PollingReceiver>(device, clock, std::move(events));
        });
}
