#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/PidLoop.h"
#include "sim/SimFrames.h"
#include "sim/SimulatedController.h"
#include "sim/ThermalPlant.h"
#include "support/CaseName.h"

namespace h8::sim {
namespace {

ParamFrameBytes FromHex(const char* hex) {
    ParamFrameBytes b{};
    for (std::size_t k = 0; k < b.size(); ++k) {
        b[k] = static_cast<std::uint8_t>(std::stoi(std::string(hex + 3 * k, 2), nullptr, 16));
    }
    return b;
}

struct ParamCase {
    const char* hex;
    ControllerParams params;
};

class ParamFrameTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParamFrameTest, DecodesAndEncodesBack) {
    const auto& c = GetParam();
    const ControllerParams got = DecodeParamFrame(FromHex(c.hex));
    EXPECT_DOUBLE_EQ(got.setC, c.params.setC);
    EXPECT_DOUBLE_EQ(got.p, c.params.p);
    EXPECT_DOUBLE_EQ(got.i, c.params.i);
    EXPECT_DOUBLE_EQ(got.d, c.params.d);
    const ParamFrameBytes back = EncodeParamFrame(got);
    EXPECT_EQ(HexBytes(back.data(), back.size()), c.hex);
}

INSTANTIATE_TEST_SUITE_P(
    PanelFrames, ParamFrameTest,
    ::testing::Values(
        // The panel's design texts 200, 0.008, 0.00001, 0.
        ParamCase{"07 D0 00 01 38 80 00 00 00 64 00 00 00 00 00 00", {200, 0.008, 0.00001, 0}},
        ParamCase{"FF CE FF FE C7 80 00 00 00 00 00 00 00 00 00 00", {-5, -0.008, 0, 0}},
        ParamCase{"00 7A 7F FF FF FF 80 00 00 00 00 00 00 01 00 00",
                  {12.2, 214.7483647, -214.7483648, 1e-7}},
        ParamCase{"7F FF 00 00 00 00 00 98 96 80 00 4C 4B 40 00 00", {3276.7, 0, 1, 0.5}}),
    [](const auto& info) { return h8::test::NumberedCaseName(info.index, {info.param.hex}); });

TEST(MonitorFrameTest, ValuesGoMostSignificantByteFirst) {
    struct Case {
        std::uint8_t status;
        std::uint16_t v1, v2;
        const char* hex;
    } cases[] = {
        {0x02, 1234, 567, "02 04 D2 02 37"},
        {0x00, 0, 0, "00 00 00 00 00"},
        {0xFF, 65535, 256, "FF FF FF 01 00"},
        {0x0A, 800, 700, "0A 03 20 02 BC"},
    };
    for (const auto& c : cases) {
        const MonitorFrame f = EncodeMonitorFrame(c.status, c.v1, c.v2);
        EXPECT_EQ(HexBytes(f.data(), f.size()), c.hex) << c.v1 << " " << c.v2;
    }
}

TEST(LineUnitsTest, ScalesRoundsAndHolds) {
    struct Case {
        double tempC, output;
        std::uint16_t v1, v2;
    } cases[] = {
        {200.0, 1.0, 800, 700}, {25.0, 0.0, 100, 0},        {193.4, 0.564, 774, 395},
        {-10.0, 0.5, 0, 350},   {20000.0, 1.0, 65535, 700}, {0.125, 0.0, 0, 0},  // 0.5 -> even 0
    };
    for (const auto& c : cases) {
        const Sample s = ToLineUnits(c.tempC, c.output);
        EXPECT_EQ(s.value1, c.v1) << c.tempC;
        EXPECT_EQ(s.value2, c.v2) << c.output;
    }
}

TEST(ThermalPlantTest, DeadTimeThenFirstOrderRise) {
    PlantConfig cfg;
    cfg.ambientC = 20;
    cfg.startC = 20;
    cfg.heaterRiseC = 100;
    cfg.timeConstantS = 10;
    cfg.deadTimeS = 2;
    ThermalPlant plant(cfg, 0.1);
    // The first 20 steps only fill the dead time.
    for (int k = 0; k < 20; ++k) {
        plant.Step(1.0);
        ASSERT_DOUBLE_EQ(plant.TemperatureC(), 20.0) << "step " << k;
    }
    plant.Step(1.0);
    EXPECT_GT(plant.TemperatureC(), 20.0);
    // One time constant after the heat arrives: 63 % of the way.
    for (int k = 1; k < 100; ++k) plant.Step(1.0);
    EXPECT_NEAR(plant.TemperatureC(), 20 + 100 * (1 - std::exp(-1.0)), 0.01);
    // Heater off: it cools back towards ambient, not below.
    for (int k = 0; k < 2000; ++k) plant.Step(0.0);
    EXPECT_NEAR(plant.TemperatureC(), 20.0, 0.01);
    EXPECT_GE(plant.TemperatureC(), 20.0);
}

TEST(ThermalPlantTest, OutputOutsideZeroToOneIsHeldAtTheLimit) {
    PlantConfig cfg;
    cfg.deadTimeS = 0;
    cfg.timeConstantS = 0;  // no lag: the target at once
    ThermalPlant plant(cfg, 0.1);
    const struct { double heater, expect; } cases[] = {{2.0, 325.0}, {-1.0, 25.0}, {0.5, 175.0}};
    for (const auto& c : cases) {
        plant.Step(c.heater);
        EXPECT_DOUBLE_EQ(plant.TemperatureC(), c.expect) << c.heater;
    }
}

TEST(PidLoopTest, TermsInTenthsOfADegreeAndSeconds) {
    struct Case {
        ControllerParams params;
        double measuredC;
        double expect;
    } cases[] = {
        {{200, 0.008, 0, 0}, 195, 0.4},      // 50 tenths x 0.008
        {{200, 0.008, 0, 0}, 25, 1.0},       // held at full power
        {{200, 0.008, 0, 0}, 210, 0.0},      // above the set point: off
        {{200, 0, 0.001, 0}, 190, 0.01},     // 100 tenths x 0.1 s x 0.001
        {{200, 0.001, 0.001, 0}, 100, 1.0},  // pinned
    };
    for (const auto& c : cases) {
        PidLoop pid(c.params, 1.0);
        EXPECT_NEAR(pid.Update(c.measuredC, 0.1), c.expect, 1e-12)
            << c.params.p << " " << c.params.i << " at " << c.measuredC;
    }
}

TEST(PidLoopTest, DerivativeActsOnTheChangeOfError) {
    PidLoop pid({200, 0, 0, 0.01}, 1.0);
    EXPECT_DOUBLE_EQ(pid.Update(190, 0.1), 0.0);  // no history yet
    // Measured fell 1 degC in 0.1 s: error +10 tenths / 0.1 s = 100 per s.
    EXPECT_NEAR(pid.Update(189, 0.1), 1.0, 1e-12);
    EXPECT_NEAR(pid.Update(189, 0.1), 0.0, 1e-12);
}

TEST(PidLoopTest, IntegralDoesNotWindUpWhilePinned) {
    PidLoop pid({200, 0.001, 0.0001, 0}, 1.0);
    for (int k = 0; k < 10000; ++k) pid.Update(25, 0.1);  // far below: pinned at full
    // Just above the set point: without wind-up the output drops at once.
    EXPECT_LT(pid.Update(201, 0.1), 0.5);
}

TEST(PidLoopTest, HeaterMaxLimitsTheOutput) {
    PidLoop pid({200, 0.008, 0, 0}, 0.6);
    EXPECT_DOUBLE_EQ(pid.Update(25, 0.1), 0.6);
}

// The curve with the panel's defaults and with other gains, 15 minutes of
// simulated time, sampled once a second like the monitor sees it.
struct Curve {
    double at120s, at300s, peak, swingLast5min;
};

Curve RunCurve(const ControllerParams& params) {
    SimulatedController c(PlantConfig{}, params, 1.0);
    Curve r{0, 0, 0, 0};
    double lo = 1e9, hi = -1e9;
    for (int s = 1; s <= 900; ++s) {
        c.Advance(1.0);
        const double t = c.TemperatureC();
        if (s == 120) r.at120s = t;
        if (s == 300) r.at300s = t;
        r.peak = std::max(r.peak, t);
        if (s > 600) {
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    }
    r.swingLast5min = hi - lo;
    return r;
}

TEST(SimulatedControllerTest, DefaultGainsApproachTheSetPointPlausibly) {
    const Curve d = RunCurve({200, 0.008, 0.00001, 0});
    EXPECT_GT(d.at120s, 185.0);  // near the set point within two minutes
    EXPECT_LT(d.peak, 205.0);    // without a wild overshoot
    EXPECT_LT(d.swingLast5min, 5.0);
    EXPECT_GT(d.at300s, d.at120s);  // the integral keeps closing the offset
}

TEST(SimulatedControllerTest, OtherGainsVisiblyChangeTheCurve) {
    const Curve d = RunCurve({200, 0.008, 0.00001, 0});
    const Curve hunting = RunCurve({200, 0.02, 0.00001, 0});
    const Curve integral = RunCurve({200, 0.008, 0.0001, 0});
    const Curve lowSet = RunCurve({100, 0.008, 0.00001, 0});
    EXPECT_GT(hunting.swingLast5min, 3.0);  // a dead-time loop with a high gain hunts
    EXPECT_GT(hunting.swingLast5min, d.swingLast5min + 2.0);
    EXPECT_GT(integral.at300s, d.at300s + 3.0);
    EXPECT_NEAR(lowSet.at300s, 100.0, 10.0);
    // In line units value 1 is four times the temperature: about 800 at 200 degC.
    EXPECT_NEAR(ToLineUnits(integral.at300s, 0).value1, 800, 20);
}

TEST(SimulatedControllerTest, AdvanceCarriesPartSteps) {
    SimulatedController whole(PlantConfig{}, {}, 1.0), parts(PlantConfig{}, {}, 1.0);
    whole.Advance(3.0);
    for (int k = 0; k < 40; ++k) parts.Advance(0.075);
    EXPECT_NEAR(parts.ElapsedS(), 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(parts.TemperatureC(), whole.TemperatureC());
}

TEST(SimulatedControllerTest, NewParamsTakeEffect) {
    SimulatedController c(PlantConfig{}, {200, 0.008, 0.00001, 0}, 1.0);
    c.Advance(300);
    c.SetParams({50, 0.008, 0.00001, 0});
    c.Advance(1);
    EXPECT_EQ(c.Current().value2, 0);  // far above the new set point: heater off
    c.Advance(1200);
    EXPECT_LT(c.TemperatureC(), 60.0);
}

}  // namespace
}  // namespace h8::sim
