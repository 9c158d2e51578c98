#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "workbench/TestPlan.h"

namespace h8::workbench {
namespace {

// h8sim's oven in the record's units (300 degC above ambient at 700, T 90 s,
// theta 3 s, ambient 25) under its loop (error in tenths, output 0..1).
FopdtModel Oven() {
    FopdtModel m;
    m.gain = 300.0 / 700;
    m.timeConstantS = 90;
    m.deadTimeS = 3;
    m.offset = 25;
    m.frameIntervalS = 1;
    return m;
}
const ControllerForm kForm{10, 1.0 / 700, 1, PidForm::Parallel, false};
const LoopAssumptions kLoop{0, 700, true, 0};
constexpr std::array<double, 3> kDefault{0.008, 0.00001, 0};
// SIMC with tauC raised for Ms 1.3 (docs/tuning.md).
constexpr std::array<double, 3> kSuggested{0.00285675, 6.79755e-05, 0};

StepChoice Choice(double size, bool up, bool back) {
    StepChoice c;
    c.size = size;
    c.up = up;
    c.stepBack = back;
    c.untilSettled = true;
    c.longestSeconds = 600;
    return c;
}

// The highest temperature is where the test takes the oven: past the new set
// temperature when the gains overshoot, past the old one when the step back
// of a falling step overshoots, the start itself when nothing goes above it.
TEST(TestPlan, TheHighestTemperatureOfEachWayAndGains) {
    struct Case {
        const char* name;
        bool up, back;
        std::array<double, 3> gains;
        double lowest, highest;  // the bounds of the predicted highest
    };
    const Case cases[] = {
        // The default gains overshoot a warm step by about 17 %.
        {"up, default gains", true, true, kDefault, 161.0, 163.0},
        // The suggestion by under 10 %.
        {"up, suggested gains", true, true, kSuggested, 160.2, 161.0},
        {"down, no step back", false, false, kDefault, 150.0, 150.0},
        {"down, stepped back with the default gains", false, true, kDefault, 151.0, 153.0},
        {"down, stepped back with the suggestion", false, true, kSuggested, 150.2, 151.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p =
            PreviewTest(Oven(), kForm, kLoop, {}, 150, Choice(10, c.up, c.back), c.gains);
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->from, 150);
        EXPECT_DOUBLE_EQ(p->to, c.up ? 160 : 140);
        EXPECT_GE(p->highest, c.lowest);
        EXPECT_LE(p->highest, c.highest);
        EXPECT_EQ(p->back.has_value(), c.back);
        if (p->back) {
            EXPECT_DOUBLE_EQ(p->back->figures.startValue, p->to);
            EXPECT_DOUBLE_EQ(p->back->figures.setTemperature, 150);
        }
        // The curve reaches what is said, and no further.
        double top = std::max(p->from, p->to);
        for (double v : p->out.value) top = std::max(top, v);
        if (p->back)
            for (double v : p->back->value) top = std::max(top, v);
        EXPECT_DOUBLE_EQ(p->highest, top);
    }
}

// Each step is predicted over its hold, or its longest time when held until
// settled, and never past the longest.
TEST(TestPlan, TheHorizonIsTheHoldOrTheLongestTime) {
    struct Case {
        bool untilSettled;
        double hold, longest, horizon;
    };
    for (const Case c : {Case{true, 60, 600, 600}, Case{false, 60, 600, 60},
                         Case{false, 900, 600, 600}, Case{true, 0, 1e6, 1e6}}) {
        StepChoice choice = Choice(10, true, false);
        choice.untilSettled = c.untilSettled;
        choice.holdSeconds = c.hold;
        choice.longestSeconds = c.longest;
        const auto p = PreviewTest(Oven(), kForm, kLoop, {}, 150, choice, kSuggested);
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->horizonS, c.horizon);
        ASSERT_FALSE(p->out.timeS.empty());
        EXPECT_NEAR(p->out.timeS.back(), c.horizon, c.horizon / 1000);
        EXPECT_LE(p->out.timeS.size(), kPreviewPoints);
    }
}

TEST(TestPlan, NothingForAChoiceThatCannotBePredicted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    StepChoice noHold = Choice(10, true, true);
    noHold.untilSettled = false;
    noHold.holdSeconds = 0;
    FopdtModel noLag = Oven();
    noLag.timeConstantS = 0;
    EXPECT_FALSE(PreviewTest(Oven(), kForm, kLoop, {}, 150, Choice(0, true, true), kDefault));
    EXPECT_FALSE(PreviewTest(Oven(), kForm, kLoop, {}, 150, Choice(nan, true, true), kDefault));
    EXPECT_FALSE(PreviewTest(Oven(), kForm, kLoop, {}, nan, Choice(10, true, true), kDefault));
    EXPECT_FALSE(PreviewTest(Oven(), kForm, kLoop, {}, 150, noHold, kDefault));
    EXPECT_FALSE(PreviewTest(Oven(), kForm, kLoop, {}, 150, Choice(10, true, true), {-0.1, 0, 0}));
    EXPECT_FALSE(PreviewTest(Oven(), kForm, kLoop, {}, 150, Choice(10, true, true), {nan, 0, 0}));
    EXPECT_FALSE(PreviewTest(noLag, kForm, kLoop, {}, 150, Choice(10, true, true), kDefault));
}

StepAnalysis Step(bool model, bool warned, std::array<double, 3> gains = {},
                  bool predicted = false) {
    StepAnalysis s;
    if (model) s.model = Oven();
    if (warned) s.warnings.push_back({WarningKind::PoorFit, 0.5});
    s.figures.pGain = gains[0];
    s.figures.iGain = gains[1];
    s.figures.dGain = gains[2];
    if (predicted) {
        s.predictedFrom = 0;
        s.predicted = PredictedResponse{};
    }
    return s;
}

TEST(TestPlan, TheModelOfTheLastCleanFitAndTheCheckOfTheGains) {
    EXPECT_EQ(ModelStepFor({}), std::nullopt);
    EXPECT_EQ(ModelStepFor({Step(true, false), Step(true, true), Step(false, false)}), 0u);
    EXPECT_EQ(ModelStepFor({Step(true, true), Step(true, false), Step(false, false)}), 1u);
    EXPECT_EQ(ModelStepFor({Step(true, true), Step(false, false)}), 0u);
    EXPECT_EQ(ModelStepFor({Step(false, false)}), std::nullopt);

    const std::array<double, 3> near{kSuggested[0] * 1.0005, kSuggested[1], 0};
    const std::array<double, 3> off{kSuggested[0] * 1.01, kSuggested[1], 0};
    const std::vector<StepAnalysis> steps{
        Step(true, false, kDefault), Step(true, false, kSuggested, true),
        Step(true, false, kSuggested, true), Step(true, false, kSuggested, false)};
    // The latest step with those gains that has its prediction.
    EXPECT_EQ(VerificationStep(steps, kSuggested), 2u);
    EXPECT_EQ(VerificationStep(steps, near), 2u);
    EXPECT_EQ(VerificationStep(steps, off), std::nullopt);
    // The default gains' step has no prediction to be checked against.
    EXPECT_EQ(VerificationStep(steps, kDefault), std::nullopt);
}

}  // namespace
}  // namespace h8::workbench
