#include <gtest/gtest.h>

#include <cmath>

#include "sim/SimulatedController.h"
#include "workbench/ProcessModel.h"
#include "workbench/StepResponse.h"

namespace h8::workbench {
namespace {

// h8sim's oven and loop run in-process, sampled as the monitor records them:
// a frame every periodS with value 1 = temperature x 4 and value 2 = output x
// 700, and a set row when the new parameters take effect.
struct OvenRun {
    double periodS = 1.0;
    sim::PlantConfig plant;  // h8sim's oven unless changed
    sim::ControllerParams before{25, 0.008, 0.00001, 0};
    double beforeS = 20;
    sim::ControllerParams after{200, 0.008, 0.00001, 0};
    double afterS = 600;
};

Record MakeRecord(const OvenRun& run) {
    Record r;
    sim::SimulatedController c(run.plant, run.before, 1.0);
    const auto frame = [&](double t) {
        c.Advance(run.periodS);
        const sim::Sample s = c.Current();
        r.frameTimeMs.push_back(std::llround(t * 1000));
        r.value1.push_back(s.value1);
        r.value2.push_back(s.value2);
    };
    RecordEvent start;
    start.kind = EventKind::Start;
    r.events.push_back(start);
    const int before = static_cast<int>(std::lround(run.beforeS / run.periodS));
    const int after = static_cast<int>(std::lround(run.afterS / run.periodS));
    for (int k = 1; k <= before; ++k) frame(k * run.periodS);
    RecordEvent set;
    set.kind = EventKind::Set;
    set.timeMs = r.frameTimeMs.back() + 1;
    set.frameIndex = r.FrameCount();
    set.setTemperature = run.after.setC;
    set.pGain = run.after.p;
    set.iGain = run.after.i;
    set.dGain = run.after.d;
    r.events.push_back(set);
    c.SetParams(run.after);
    for (int k = before + 1; k <= before + after; ++k) frame(k * run.periodS);
    return r;
}

const ValueScales kH8sim{sim::kValue1PerDegree};

struct FitCase {
    const char* name;
    OvenRun run;
    // A small step from warm, in quarter-degree values: gain and offset trade
    // against each other (and the time constant with them); what the tuning
    // rule uses, gain / time constant and the dead time, still holds.
    bool parameters = true;
};

OvenRun Framed(double periodS) {
    OvenRun r;
    r.periodS = periodS;
    return r;
}
OvenRun After(sim::ControllerParams after) {
    OvenRun r;
    r.after = after;
    return r;
}
OvenRun Warm(double startC, sim::ControllerParams before, sim::ControllerParams after) {
    OvenRun r;
    r.plant.startC = startC;
    r.before = before;
    r.beforeS = 300;
    r.after = after;
    return r;
}

const FitCase kFitCases[] = {
    {"DefaultGainsFromAmbient", {}},
    {"DefaultGainsFourFramesASecond", Framed(0.25)},
    {"HuntingGains", After({200, 0.02, 0.00001, 0})},
    {"PiGains", After({200, 0.005, 0.0002, 0})},
    {"PidGains", After({200, 0.0053, 0.00021, 0.005})},
    {"FallingStep", Warm(200, {200, 0.008, 0.0001, 0}, {120, 0.008, 0.0001, 0})},
    {"SmallStepFromWarm", Warm(150, {150, 0.008, 0.0001, 0}, {160, 0.008, 0.0001, 0}), false},
    {"OtherOven",
     [] {
         OvenRun r;
         r.plant.heaterRiseC = 500;
         r.plant.timeConstantS = 40;
         r.plant.deadTimeS = 8;
         r.plant.ambientC = 10;
         r.plant.startC = 10;
         r.before.setC = 10;
         r.after = {300, 0.004, 0.00005, 0};
         return r;
     }()},
    // The coarse search takes every 15th of 6000 frames (1.5 s apart): a dead
    // time of a third of that lies between the frames it looks at.
    {"DeadTimeBetweenThinnedFrames",
     [] {
         OvenRun r = Framed(0.1);
         r.plant.timeConstantS = 20;
         r.plant.deadTimeS = 0.5;
         return r;
     }()},
};

const ControllerForm kH8simForm{10, 1.0 / 700, 1, PidForm::Parallel, false};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, RecoversTheOvenWithinTenPercent) {
    const OvenRun& run = GetParam().run;
    const Record r = MakeRecord(run);
    const auto steps = FindSteps(r, kH8sim, {});
    ASSERT_EQ(steps.size(), 1u);
    const auto m = FitFopdt(r, steps[0], kH8sim);
    ASSERT_TRUE(m);
    const double gain = m->gain * sim::kValue2FullPower;  // degrees at full output
    const sim::PlantConfig& oven = run.plant;
    EXPECT_NEAR(m->deadTimeS, oven.deadTimeS, 0.1 * oven.deadTimeS);
    if (GetParam().parameters) {
        EXPECT_NEAR(gain, oven.heaterRiseC, 0.1 * oven.heaterRiseC);
        EXPECT_NEAR(m->timeConstantS, oven.timeConstantS, 0.1 * oven.timeConstantS);
        EXPECT_GT(m->fitShare, 0.999);
    }
    EXPECT_NEAR(gain / m->timeConstantS, oven.heaterRiseC / oven.timeConstantS,
                0.1 * oven.heaterRiseC / oven.timeConstantS);
    // Where the oven goes with the heater off, to a tenth of its range.
    EXPECT_NEAR(m->offset, oven.ambientC, 0.1 * oven.heaterRiseC);
    EXPECT_LT(m->fitRms, 0.5);  // two quarter-degree steps of value 1
    EXPECT_EQ(m->frames, steps[0].endFrame - steps[0].firstFrame);
    // And so the gains suggested from it are those of the oven itself.
    const FopdtModel truth{oven.heaterRiseC / sim::kValue2FullPower,
                           oven.timeConstantS,
                           oven.deadTimeS,
                           oven.ambientC,
                           0,
                           1,
                           0};
    const auto want = SuggestSimc(truth, kH8simForm, oven.deadTimeS);
    const auto got = SuggestSimc(*m, kH8simForm, DefaultClosedLoopTimeS(*m));
    ASSERT_TRUE(want && got);
    EXPECT_NEAR(got->p, want->p, 0.1 * want->p);
    // I = Kc / Ti, both a tenth off at most, the dead time in each.
    EXPECT_NEAR(got->i, want->i, 0.2 * want->i);
    std::printf(
        "%s: gain %.1f C/full, tau %.2f s, dead %.3f s, offset %.2f C, rms %.3f C, share %.5f\n",
        GetParam().name, gain, m->timeConstantS, m->deadTimeS, m->offset, m->fitRms, m->fitShare);

    // The model drawn over the record follows it.
    const std::vector<double> y = SimulateFopdt(r, steps[0], kH8sim, *m);
    ASSERT_EQ(y.size(), m->frames);
    double worst = 0;
    for (std::size_t k = 0; k < y.size(); ++k)
        worst = std::max(worst, std::abs(y[k] - r.value1[steps[0].firstFrame + k] / 4.0));
    EXPECT_LT(worst, 3.0);
}

INSTANTIATE_TEST_SUITE_P(H8simOven, FitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fit, ALongStepIsFittedOverItsFirstFrames) {
    // Ten frames a second for 40 minutes: the fit takes the first ten.
    OvenRun run = Framed(0.1);
    run.afterS = 2400;
    const Record r = MakeRecord(run);
    const auto steps = FindSteps(r, kH8sim, {});
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_GT(steps[0].endFrame - steps[0].firstFrame, kMaxFitFrames);
    const auto m = FitFopdt(r, steps[0], kH8sim);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->frames, kMaxFitFrames);
    EXPECT_EQ(SimulateFopdt(r, steps[0], kH8sim, *m).size(), kMaxFitFrames);
    EXPECT_NEAR(m->timeConstantS, 90, 9);
    EXPECT_NEAR(m->deadTimeS, 3, 0.3);
}

TEST(Fit, NothingWhenTheOutputNeverMoves) {
    // Heater off throughout: gain and offset are one and the same.
    OvenRun run;
    run.after = {20, 0.008, 0.00001, 0};  // below ambient: the output stays 0
    const Record r = MakeRecord(run);
    const auto steps = FindSteps(r, kH8sim, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(FitFopdt(r, steps[0], kH8sim));
}

TEST(Fit, NothingFromTooFewFrames) {
    OvenRun run;
    run.afterS = 5;
    const Record r = MakeRecord(run);
    const auto steps = FindSteps(r, kH8sim, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(FitFopdt(r, steps[0], kH8sim));
}

// SIMC for h8sim's oven (k = 300 degC per full output = 3000 tenths per
// output share, tau 90 s, theta 3 s) with tauC = theta:
//   PI:  Kc = 90 / (3000 * 6) = 0.005, Ti = min(90, 24) = 24 s
//   PID: Kc = 91 / 18000, Ti = min(91, 24) = 24, Td = 1 (series), so
//        parallel P = Kc * 25/24, I = Kc / 24, D = Kc; ideal Ti = 25, Td = 24/25
struct SimcCase {
    const char* name;
    FopdtModel model;
    ControllerForm form;
    double tauC;
    double p, i, d;
};

const FopdtModel kOven{300.0 / 700, 90, 3, 25, 0, 1, 0};
// The same oven in a record of h8sim at --speedup 10: ten times as fast.
const FopdtModel kFastOven{300.0 / 700, 9, 0.3, 25, 0, 1, 0};
constexpr double kKcPid = 91.0 / 18000;

const SimcCase kSimcCases[] = {
    {"PiParallel", kOven, kH8simForm, 3, 0.005, 0.005 / 24, 0},
    {"PidParallel",
     kOven,
     {10, 1.0 / 700, 1, PidForm::Parallel, true},
     3,
     kKcPid * 25 / 24,
     kKcPid / 24,
     kKcPid},
    {"PidIdeal", kOven, {10, 1.0 / 700, 1, PidForm::Ideal, true}, 3, kKcPid * 25 / 24, 25, 0.96},
    {"PiIdeal", kOven, {10, 1.0 / 700, 1, PidForm::Ideal, false}, 3, 0.005, 24, 0},
    // Slower closed loop: tauC 27 gives Kc = 90 / (3000 * 30), Ti = min(90, 120) = 90.
    {"PiSlow", kOven, kH8simForm, 27, 0.001, 0.001 / 90, 0},
    {"SpedUpRecord",
     kFastOven,
     {10, 1.0 / 700, 10, PidForm::Parallel, false},
     0.3,
     0.005,
     0.005 / 24,
     0},
    // Error in degrees, output in percent, time in minutes.
    {"OtherUnits",
     kOven,
     {1, 100.0 / 700, 1.0 / 60, PidForm::Ideal, false},
     3,
     90.0 / (300 * 6) * 100,
     24.0 / 60,
     0},
};

class SimcTest : public ::testing::TestWithParam<SimcCase> {};

TEST_P(SimcTest, GainsInTheControllersForm) {
    const SimcCase& c = GetParam();
    const auto g = SuggestSimc(c.model, c.form, c.tauC);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->p, c.p, 1e-9 * std::abs(c.p) + 1e-15);
    EXPECT_NEAR(g->i, c.i, 1e-9 * std::abs(c.i) + 1e-15);
    EXPECT_NEAR(g->d, c.d, 1e-9 * std::abs(c.d) + 1e-15);
    EXPECT_EQ(g->closedLoopTimeS, c.tauC);
    EXPECT_EQ(g->rule, c.form.derivative ? "SIMC PID" : "SIMC PI");
}

INSTANTIATE_TEST_SUITE_P(Rules, SimcTest, ::testing::ValuesIn(kSimcCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Simc, NothingWithoutAClosedLoopTimeOrAGain) {
    FopdtModel noDelay = kOven;
    noDelay.deadTimeS = 0;
    EXPECT_FALSE(SuggestSimc(noDelay, kH8simForm, DefaultClosedLoopTimeS(noDelay)));
    EXPECT_TRUE(SuggestSimc(noDelay, kH8simForm, 5));
    FopdtModel flat = kOven;
    flat.gain = 0;
    EXPECT_FALSE(SuggestSimc(flat, kH8simForm, 3));
}

// What the suggestion is for: on h8sim's oven, fitted from a step with the
// default gains, the suggested gains settle within 2 % in at most half the
// time (the default gains do not settle at all in ten minutes) and overshoot
// by at most 10 % of the step.
TEST(Simc, SuggestedGainsSettleTheOvenFaster) {
    const Record first = MakeRecord(OvenRun{});
    const auto defaults = FindSteps(first, kH8sim, {});
    ASSERT_EQ(defaults.size(), 1u);
    const auto m = FitFopdt(first, defaults[0], kH8sim);
    ASSERT_TRUE(m);
    const auto g = SuggestSimc(*m, kH8simForm, DefaultClosedLoopTimeS(*m));
    ASSERT_TRUE(g);
    OvenRun tuned;
    tuned.after = sim::ControllerParams{200, g->p, g->i, g->d};
    const Record second = MakeRecord(tuned);
    const auto steps = FindSteps(second, kH8sim, {});
    ASSERT_EQ(steps.size(), 1u);
    std::printf(
        "default: settled %d %.1f s; suggested P %.6g I %.6g: settled %d %.1f s, overshoot %.2f "
        "%%\n",
        defaults[0].settled, defaults[0].settlingTimeS.value_or(-1), g->p, g->i, steps[0].settled,
        steps[0].settlingTimeS.value_or(-1), steps[0].overshootShare.value_or(-1) * 100);
    ASSERT_TRUE(steps[0].settled);
    if (defaults[0].settled) {
        EXPECT_LE(*steps[0].settlingTimeS, *defaults[0].settlingTimeS / 2);
    }
    ASSERT_TRUE(steps[0].overshootShare);
    EXPECT_LE(*steps[0].overshootShare, 0.10);
}

}  // namespace
}  // namespace h8::workbench
