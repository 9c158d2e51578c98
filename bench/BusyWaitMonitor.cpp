// The monitor as first built, kept as the reference of the benchmarks: a
// 50 ms tick looks for received bytes and collects each frame at once,
// waiting the 170 ms of quiet by reading the counter in a loop (the thread
// spins and handles no event meanwhile).  Built for the benchmarks only.
#include <memory>

#include "app/RunMonitor.h"
#include "bench/PollingReceiver.h"
#include "bench/SleepingClock.h"

namespace {

class SpinningClock final : public h8::bench::SleepingClock {
  public:
    std::int32_t TickCount() override { return system_.TickCount(); }
    void SleepMs(int ms) override {
        const std::int32_t start = system_.TickCount();
        while (static_cast<std::int32_t>(static_cast<std::uint32_t>(system_.TickCount()) -
                                         static_cast<std::uint32_t>(start)) < ms) {
        }
    }

  private:
    h8::platform::SystemClock system_;
};

}  // namespace

int main(int argc, char** argv) {
    SpinningClock clock;
    return h8::app::RunMonitor(
        argc, argv, clock,
        [&clock](h8::serial::SerialDevice& device,
                 h8::serial::ReceiverEvents events) -> std::unique_ptr<h8::serial::FrameReceiver> {
            return std::make_unique<h8::bench::PollingReceiver>(device, clock, std::move(events));
        });
}
