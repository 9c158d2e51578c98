#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "workbench/Margins.h"

namespace h8::workbench {
namespace {

constexpr double kPi = std::numbers::pi;

// A first-order-plus-dead-time loop under P or PI control, its margins
// worked out here on their own:
//   phase crossover: w theta + atan(w T) + atan(1 / (w Ti)) = pi
//   gain margin:     1 / |L| there
//   gain crossover:  |L| = 1, the phase margin pi + arg L there
struct LoopCase {
    const char* name;
    double k, tau, theta;
    double kc, ki;
};

const LoopCase kLoops[] = {
    {"POnlyLagDominant", 2, 10, 1, 1.5, 0},
    {"POnlyDelayDominant", 1, 2, 5, 1.2, 0},
    {"PiOven", 300.0 / 700, 90, 3, 0.005 * 10 * 700, 0.005 / 24 * 10 * 700},
    {"PiSlowIntegral", 1, 20, 2, 3, 0.05},
};

std::complex<double> L(const LoopCase& c, double w) {
    const std::complex<double> jw(0, w);
    return c.k * (c.kc + c.ki / jw) * std::exp(-jw * c.theta) / (1.0 + jw * c.tau);
}

// Bisection of a function that changes sign once in [a, b].
template <class F>
double Root(F f, double a, double b) {
    for (int n = 0; n < 200; ++n) {
        const double m = (a + b) / 2;
        ((f(a) < 0) == (f(m) < 0) ? a : b) = m;
    }
    return (a + b) / 2;
}

class MarginsTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(MarginsTest, AgreeWithTheLoopsOwnEquations) {
    const LoopCase& c = GetParam();
    const FopdtModel model{c.k, c.tau, c.theta, 0, 0, 1, 0};
    const auto m = ComputeMargins(model, {c.kc, c.ki, 0});
    ASSERT_TRUE(m);

    // The phase falls from above -pi/2 to below -pi once: one crossover.
    const auto phaseGap = [&](double w) {
        const double integral = c.ki > 0 ? std::atan(c.ki / (w * c.kc)) : 0.0;
        return w * c.theta + std::atan(w * c.tau) + integral - kPi;
    };
    const double wp = Root(phaseGap, 1e-9, kPi / c.theta);
    const double gm = 1.0 / std::abs(L(c, wp));
    ASSERT_TRUE(m->gainMargin);
    EXPECT_NEAR(*m->gainMargin, gm, 1e-6 * gm);
    EXPECT_NEAR(*m->phaseCrossover, wp, 1e-6 * wp);

    // |L| falls through 1 once.
    const auto gainGap = [&](double w) { return std::abs(L(c, w)) - 1; };
    const double wg = Root(gainGap, 1e-9, 1e3);
    const double pm = (kPi + std::arg(L(c, wg))) * 180 / kPi;
    ASSERT_TRUE(m->phaseMarginDeg);
    EXPECT_NEAR(*m->phaseMarginDeg, pm, 1e-5);
    EXPECT_NEAR(*m->gainCrossover, wg, 1e-6 * wg);
    if (c.ki == 0) {
        // P only: w_g = sqrt((K kc)^2 - 1) / T in closed form.
        EXPECT_NEAR(wg, std::sqrt(c.k * c.kc * c.k * c.kc - 1) / c.tau, 1e-9);
    }

    // Ms against a dense scan of 1 / |1 + L| done here, and the bounds any
    // loop keeps: Ms >= GM / (GM - 1) and Ms >= 1 / (2 sin(PM / 2)).
    double ms = 0;
    for (int n = 0; n <= 400000; ++n) {
        const double w = 1e-4 * std::pow(1e8, n / 400000.0);
        ms = std::max(ms, 1.0 / std::abs(1.0 + L(c, w)));
    }
    EXPECT_NEAR(m->ms, ms, 1e-4 * ms);
    EXPECT_GE(m->ms, ms * (1 - 1e-6));
    EXPECT_GE(m->ms, gm / (gm - 1) - 1e-9);
    EXPECT_GE(m->ms, 1 / (2 * std::sin(pm * kPi / 360)) - 1e-9);
    EXPECT_EQ(m->stable, gm > 1 && pm > 0);
}

INSTANTIATE_TEST_SUITE_P(Fopdt, MarginsTest, ::testing::ValuesIn(kLoops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Margins, AnUnstableLoopSaysSo) {
    // Gain margin of P 1.5 on K 2, T 10, theta 1 is about 5.6: eight times
    // the gain is beyond it.
    const FopdtModel model{2, 10, 1, 0, 0, 1, 0};
    const auto m = ComputeMargins(model, {12, 0, 0});
    ASSERT_TRUE(m && m->gainMargin);
    EXPECT_LT(*m->gainMargin, 1);
    EXPECT_FALSE(m->stable);
}

TEST(Margins, NothingForALoopOfTheWrongSign) {
    const FopdtModel heater{2, 10, 1, 0, 0, 1, 0};
    EXPECT_FALSE(ComputeMargins(heater, {-1, -0.1, 0}));
    const FopdtModel cooler{-2, 10, 1, 0, 0, 1, 0};
    EXPECT_FALSE(ComputeMargins(cooler, {1, 0.1, 0}));
    // Both negative is the same loop as both positive.
    const auto a = ComputeMargins(heater, {1, 0.1, 0});
    const auto b = ComputeMargins(cooler, {-1, -0.1, 0});
    ASSERT_TRUE(a && b);
    EXPECT_DOUBLE_EQ(a->ms, b->ms);
}

TEST(Margins, WithoutDeadTimeAPiLoopHasNoPhaseCrossover) {
    const FopdtModel model{1, 10, 0, 0, 0, 1, 0};
    const auto m = ComputeMargins(model, {2, 0.2, 0});
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->gainMargin);
    ASSERT_TRUE(m->phaseMarginDeg);
    EXPECT_GT(*m->phaseMarginDeg, 0);
    EXPECT_TRUE(m->stable);
}

// The controller's P, I, D in its own form and units against the law in the
// record's (value-2 units per degree, record seconds).
TEST(Margins, LawOfEachForm) {
    // h8sim: error in tenths, output share = value 2 / 700, seconds.
    const ControllerForm h8sim{10, 1.0 / 700, 1, PidForm::Parallel, true};
    const ControllerLaw a = LawOf(0.005, 0.0002, 0.01, h8sim);
    EXPECT_NEAR(a.kc, 0.005 * 7000, 1e-9);
    EXPECT_NEAR(a.ki, 0.0002 * 7000, 1e-9);
    EXPECT_NEAR(a.kd, 0.01 * 7000, 1e-9);
    // Ideal, degrees, percent (value 2 = 1/100 of %), minutes: I and D as times in minutes.
    const ControllerForm ideal{1, 0.01, 1.0 / 60, PidForm::Ideal, true};
    const ControllerLaw b = LawOf(2, 0.5, 0.1, ideal);
    EXPECT_NEAR(b.kc, 200, 1e-9);
    EXPECT_NEAR(b.ki, 200 / 30.0, 1e-9);     // Ti = 0.5 min = 30 s
    EXPECT_NEAR(b.kd, 200 * 6.0, 1e-9);      // Td = 0.1 min = 6 s
    EXPECT_EQ(LawOf(2, 0, 0, ideal).ki, 0);  // no integral time: no integral
}

}  // namespace
}  // namespace h8::workbench
