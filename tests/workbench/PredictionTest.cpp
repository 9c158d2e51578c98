#include <gtest/gtest.h>

#include <cmath>

#include "workbench/Prediction.h"

namespace h8::workbench {
namespace {

std::vector<double> Times(double step, double end) {
    std::vector<double> t;
    for (double s = 0; s <= end + 1e-9; s += step) t.push_back(s);
    return t;
}

const LoopAssumptions kWide{-1e9, 1e9, true, 0};

// PI with Ti = T on a lag without dead time: the loop is K Kc / (T s), so the
// response is a first-order one with time constant T / (K Kc).
TEST(Prediction, PiThatCancelsTheLagIsFirstOrder) {
    const FopdtModel m{2, 10, 0, 5, 0, 1, 0};
    const double kc = 1.5;
    const ControllerLaw law{kc, kc / 10, 0};
    const auto p = PredictStep(m, law, kWide, {20, 30, Times(0.5, 60)}, {});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->value.size(), 121u);
    const double tc = 10 / (2 * kc);
    for (std::size_t k = 0; k < p->timeS.size(); ++k)
        EXPECT_NEAR(p->value[k], 30 - 10 * std::exp(-p->timeS[k] / tc), 0.05) << p->timeS[k];
    // Its figures are those of a first-order step: no overshoot, the 2 %
    // band entered at tc ln 50, IAE = 10 tc.
    EXPECT_EQ(*p->figures.overshootShare, 0);
    ASSERT_TRUE(p->figures.settled);
    EXPECT_NEAR(*p->figures.settlingTimeS, tc * std::log(50), 0.1);
    EXPECT_NEAR(p->figures.iae, 10 * tc, 0.2);
    EXPECT_DOUBLE_EQ(p->figures.startValue, 20);
}

// P only with dead time: it comes to rest where K Kc (r - y) + offset = y,
// the dead time's first part untouched.
TEST(Prediction, POnlyComesToItsOwnRestAfterTheDeadTime) {
    const FopdtModel m{2, 10, 3, 5, 0, 1, 0};
    const ControllerLaw law{1, 0, 0};
    // At rest at 25 the output is 10; P alone gives 5 at once, so the
    // temperature holds for the dead time and then falls towards 15.
    const auto p = PredictStep(m, law, kWide, {25, 30, Times(0.25, 300)}, {});
    ASSERT_TRUE(p);
    for (std::size_t k = 0; p->timeS[k] < 3 - 0.26; ++k) EXPECT_NEAR(p->value[k], 25, 1e-9);
    EXPECT_NEAR(p->value.back(), (5 + 2 * 30.0) / 3, 1e-3);
    EXPECT_NEAR(p->output.back(), 30 - (5 + 2 * 30.0) / 3, 1e-3);
}

// At the output's limit the model runs open loop at full output:
// y = y0 + (offset + K hi - y0)(1 - exp(-(t - theta)/T)); the integral held
// there keeps the overshoot small, one that winds up makes it large.
TEST(Prediction, TheOutputsLimitsAndTheIntegralHeldThere) {
    const FopdtModel oven{300.0 / 700, 90, 3, 25, 0, 1, 0};
    const ControllerLaw law{0.005 * 7000, 0.0002 * 7000, 0};
    LoopAssumptions heater{0, 700, true, 0};
    const auto held = PredictStep(oven, law, heater, {25, 200, Times(1, 600)}, {});
    ASSERT_TRUE(held);
    for (double t : {10.0, 30.0, 60.0}) {
        const auto k = static_cast<std::size_t>(t);
        EXPECT_NEAR(held->value[k], 25 + 300 * (1 - std::exp(-(t - 3) / 90)), 0.05) << t;
        EXPECT_EQ(held->output[k], 700);
    }
    for (double u : held->output) {
        EXPECT_GE(u, 0);
        EXPECT_LE(u, 700);
    }
    heater.holdIntegral = false;
    const auto wound = PredictStep(oven, law, heater, {25, 200, Times(1, 600)}, {});
    ASSERT_TRUE(wound);
    EXPECT_GT(*wound->figures.overshootShare, *held->figures.overshootShare + 0.05);
}

TEST(Prediction, NothingWithoutATimeConstantOrTimes) {
    const FopdtModel none{2, 0, 1, 0, 0, 1, 0};
    EXPECT_FALSE(PredictStep(none, {1, 0, 0}, kWide, {0, 1, Times(1, 10)}, {}));
    const FopdtModel m{2, 10, 1, 0, 0, 1, 0};
    EXPECT_FALSE(PredictStep(m, {1, 0, 0}, kWide, {0, 1, {}}, {}));
}

}  // namespace
}  // namespace h8::workbench
