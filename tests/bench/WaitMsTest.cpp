#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "support/CaseName.h"
#include "tests/bench/PollingFixture.h"

namespace h8::test {
namespace {

// Milliseconds from `from` to `to` on the 32-bit counter, across any wrap.
std::uint32_t Elapsed(std::int32_t from, std::int32_t to) {
    return static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
}

struct WaitCase {
    const char* what;
    std::int32_t t0;
    float ms;
    std::uint32_t step;  // counter advance per reading
};

// SleepingFakeClock that gives up instead of letting a wait that never ends spin.
class BoundedClock final : public bench::SleepingClock {
  public:
    std::int32_t TickCount() override {
        if (clock.reads >= kMaxReads) throw std::runtime_error("the wait never ends");
        return clock.TickCount();
    }
    void SleepMs(int ms) override { sleeping.SleepMs(ms); }
    static constexpr long long kMaxReads = 100000;
    FakeClock clock;
    SleepingFakeClock sleeping{clock};
};

class WaitMsTest : public PollingFixture, public ::testing::WithParamInterface<WaitCase> {
  protected:
    BoundedClock bounded;
    bench::PollingReceiver timed{ports, bounded, {}};
};

TEST_P(WaitMsTest, EndsAtTheFirstReadingPastTheTargetWithoutSpinning) {
    const WaitCase& c = GetParam();
    FakeClock& clock = bounded.clock;
    clock.now = c.t0;
    clock.step = c.step;

    ASSERT_NO_THROW(timed.WaitMs(c.ms)) << c.what;

    // The last reading the wait took is the one before the step that followed it.
    const std::int32_t last =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.now) - c.step);
    const double waited = Elapsed(c.t0, last);
    EXPECT_GT(waited, c.ms) << c.what;
    if (c.step == 0) {
        // A counter readable at every millisecond stops at the first one past.
        EXPECT_EQ(waited, std::floor(c.ms) + 1) << c.what;
    } else {
        EXPECT_LE(waited, c.ms + 1 + c.step) << c.what;
    }
    // Sleeping, not polling: a handful of readings for the whole wait.
    EXPECT_LE(clock.reads, 5) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Counter, WaitMsTest,
    ::testing::Values(WaitCase{"plain", 0, 170.0f, 0}, WaitCase{"fraction", 1000, 0.5f, 0},
                      WaitCase{"fractional frame wait", 5, 170.25f, 0},
                      WaitCase{"sign change", 2147483647 - 100, 170.0f, 0},
                      WaitCase{"starting at the top", 2147483647, 170.0f, 0},
                      WaitCase{"target exactly the top", 2147483647 - 170, 170.0f, 0},
                      WaitCase{"run-over from -1 to 0", -100, 170.0f, 0},
                      WaitCase{"run-over at once", -1, 1.0f, 0},
                      WaitCase{"time passes while reading", 0, 170.0f, 7},
                      WaitCase{"sign change while reading", 2147483647 - 50, 170.0f, 13},
                      WaitCase{"coarse counter past the top", 2147483647 - 180, 170.0f, 16}),
    h8::test::ByWhat());

TEST_F(PollingFixture, WaitsOfNothingOrLessEndAtTheFirstReadingPastTheStart) {
    struct Case {
        float ms;
        long long reads;
        long long slept;
    };
    for (const Case& c : {Case{0.0f, 3, 1}, Case{-5.0f, 2, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 2, 0}}) {
        clock.now = 100;
        clock.reads = 0;
        sleeping.slept = 0;
        poller.WaitMs(c.ms);
        EXPECT_EQ(clock.reads, c.reads) << c.ms;
        EXPECT_EQ(sleeping.slept, c.slept) << c.ms;
    }
}

struct PumpCase {
    float ms;
    int pumpCostMs;  // how far the counter moves while events are handled
    bool pumped;
};

class PumpTest : public PollingFixture, public ::testing::WithParamInterface<PumpCase> {};

TEST_P(PumpTest, EventsArePumpedBeforeEveryReadingOnlyAbove1000Ms) {
    const PumpCase& c = GetParam();
    clock.now = 2147483647 - 700;  // long waits also cross the sign change
    const std::int32_t t0 = clock.now;
    int pumps = 0;
    poller.SetEventPump([&] {
        ++pumps;
        clock.now = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.now) +
                                              static_cast<std::uint32_t>(c.pumpCostMs));
    });

    poller.WaitMs(c.ms);

    EXPECT_GT(static_cast<double>(Elapsed(t0, clock.now)), c.ms);
    if (c.pumped) {
        // The first reading is the start; every later one follows a pump.
        EXPECT_EQ(pumps, clock.reads - 1);
        EXPECT_GE(pumps, 10);  // the window keeps getting its events
    } else {
        EXPECT_EQ(pumps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, PumpTest,
                         ::testing::Values(PumpCase{1000.0f, 0, false}, PumpCase{170.0f, 0, false},
                                           PumpCase{1000.5f, 0, true}, PumpCase{1500.0f, 0, true},
                                           PumpCase{1500.0f, 40, true}),
                         [](const auto& info) {
                             return h8::test::NumberedCaseName(
                                 info.index, {info.param.pumped ? "pumped" : "not_pumped"});
                         });

TEST_F(PollingFixture, LongWaitWithoutAPumpStillEnds) {
    clock.now = -50;
    poller.WaitMs(2500.0f);
    EXPECT_EQ(Elapsed(-50, clock.now), 2501u);
}

}  // namespace
}  // namespace h8::test
