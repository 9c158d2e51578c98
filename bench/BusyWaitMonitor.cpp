// The monitor with a spinning millisecond wait, as a reference for the CPU a
// frame costs when the 170 ms of quiet are waited for by reading the counter
// in a loop instead of sleeping.  Built for the benchmarks only.
#include "app/RunMonitor.h"
#include "platform/MsClock.h"

namespace {

class SpinningClock final : public h8::platform::MsClock {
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
    return h8::app::RunMonitor(argc, argv, clock);
}
