#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "workbench/StepResponse.h"

namespace h8::workbench {
namespace {

constexpr double kPerDegree = 10000;  // value 1 per degree: fine enough to leave out
constexpr double kPeriodS = 0.1;
constexpr double kSetAtS = 5.05;  // between two frames, as 設定 falls

// Frames every kPeriodS from 0 to endS; the response `y` of the time since
// the set row (before it: the start value), plus noise uniform in
// [-noise, noise].
struct Trace {
    std::function<double(double)> y;
    double endS = 100;
    double noise = 0;
};

Record MakeRecord(const Trace& trace, double setC, std::uint32_t seed = 1) {
    Record r;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> noise(-trace.noise, trace.noise);
    const int frames = static_cast<int>(std::lround(trace.endS / kPeriodS)) + 1;
    for (int k = 0; k < frames; ++k) {
        const double t = k * kPeriodS;
        const double v = trace.y(std::max(0.0, t - kSetAtS)) + (trace.noise > 0 ? noise(gen) : 0);
        r.frameTimeMs.push_back(std::llround(t * 1000));
        r.value1.push_back(static_cast<std::int32_t>(std::lround(v * kPerDegree)));
        r.value2.push_back(0);
    }
    RecordEvent set;
    set.kind = EventKind::Set;
    set.name = "set";
    set.timeMs = std::llround(kSetAtS * 1000);
    set.frameIndex = static_cast<std::size_t>(kSetAtS / kPeriodS) + 1;
    set.setTemperature = setC;
    set.pGain = 0.008;
    set.iGain = 0.00001;
    set.dGain = 0;
    r.events.push_back(set);
    return r;
}

// A response known in closed form, and what its figures must come to.
struct Expect {
    std::optional<double> value;  // nothing: the figure must be missing
    double tolerance = 0;
};
struct StepCase {
    const char* name;
    Trace trace;
    double setC, startC;
    Expect rise, overshootShare, peak, settling;
    bool checkPeak = true;  // noise makes a peak time of a response without overshoot arbitrary
};

std::function<double(double)> FirstOrder(double startC, double setC, double tau) {
    return [=](double t) { return startC + (setC - startC) * (1 - std::exp(-t / tau)); };
}
std::function<double(double)> SecondOrder(double startC, double setC, double zeta, double wn) {
    return [=](double t) {
        const double wd = wn * std::sqrt(1 - zeta * zeta);
        const double r =
            1 - std::exp(-zeta * wn * t) *
                    (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
        return startC + (setC - startC) * r;
    };
}

// The closed-form function's own last exit from the band and first
// crossings, found on a grid 1000 times finer than the frames.
double LastExit(const std::function<double(double)>& y, double setC, double band, double endS) {
    double last = 0;
    for (double t = 0; t <= endS; t += kPeriodS / 1000)
        if (std::abs(y(t) - setC) > band) last = t;
    return last;
}
double FirstReach(const std::function<double(double)>& y, double startC, double setC,
                  double share) {
    for (double t = 0;; t += kPeriodS / 1000)
        if ((y(t) - startC) / (setC - startC) >= share) return t;
}

const double kTau = 10;
const double kLn9 = std::log(9.0), kLn50 = std::log(50.0);
// zeta 0.5, wn 0.5: overshoot exp(-zeta pi / sqrt(1 - zeta^2)), peak at pi / wd.
const double kZeta = 0.5, kWn = 0.5;
const double kWd = kWn * std::sqrt(1 - kZeta * kZeta);
const double kOvershoot = std::exp(-kZeta * std::numbers::pi / std::sqrt(1 - kZeta * kZeta));
const auto kSecond = SecondOrder(20, 120, kZeta, kWn);
const double kSecondSettling = LastExit(kSecond, 120, 2, 90);
const double kSecondRise = FirstReach(kSecond, 20, 120, 0.9) - FirstReach(kSecond, 20, 120, 0.1);
// Uniform noise of 0.2 degrees on a step of 100 with a band of 2: the last
// exit lies between where the clean response is 2.2 and 1.8 from the set
// temperature, each crossing where it is 0.2 either side of its level.
const double kNoise = 0.2;
const double kNoisySettlingLow = kTau * std::log(100 / (2 + kNoise));
const double kNoisySettlingHigh = kTau * std::log(100 / (2 - kNoise));
const double kNoisyRiseLow =
    kTau * (std::log(1 / (0.1 + kNoise / 100)) - std::log(1 / (0.9 - kNoise / 100)));
const double kNoisyRiseHigh =
    kTau * (std::log(1 / (0.1 - kNoise / 100)) - std::log(1 / (0.9 + kNoise / 100)));

// Barely damped (zeta 0.02, wn 1): still 9 % off after 120 s.
const auto kHunting = SecondOrder(70, 100, 0.02, 1.0);
const double kHuntingWd = std::sqrt(1 - 0.02 * 0.02);
const double kHuntingOvershoot = std::exp(-0.02 * std::numbers::pi / kHuntingWd);
const double kHuntingRise = FirstReach(kHunting, 70, 100, 0.9) - FirstReach(kHunting, 70, 100, 0.1);

// Interpolation between frames 0.1 s apart.
constexpr double kT = 0.02;

const StepCase kCases[] = {
    {"FirstOrderRising",
     {FirstOrder(20, 120, kTau)},
     120,
     20,
     {kTau * kLn9, kT},
     {0.0, 1e-9},
     {std::nullopt},
     {kTau * kLn50, kT}},
    {"FirstOrderFalling",
     {FirstOrder(150, 50, kTau)},
     50,
     150,
     {kTau * kLn9, kT},
     {0.0, 1e-9},
     {std::nullopt},
     {kTau * kLn50, kT}},
    {"SecondOrderUnderdamped",
     {kSecond},
     120,
     20,
     {kSecondRise, kT},
     {kOvershoot, 1e-4},
     {std::numbers::pi / kWd, kPeriodS / 2},
     {kSecondSettling, kT}},
    {"SecondOrderFalling",
     {SecondOrder(120, 20, kZeta, kWn)},
     20,
     120,
     {kSecondRise, kT},
     {kOvershoot, 1e-4},
     {std::numbers::pi / kWd, kPeriodS / 2},
     {kSecondSettling, kT}},
    {"FirstOrderWithNoise",
     {FirstOrder(20, 120, kTau), 100, kNoise},
     120,
     20,
     {(kNoisyRiseLow + kNoisyRiseHigh) / 2, (kNoisyRiseHigh - kNoisyRiseLow) / 2 + kPeriodS},
     {kNoise / 200, kNoise / 200 + 1e-4},
     {},
     {(kNoisySettlingLow + kNoisySettlingHigh) / 2,
      (kNoisySettlingHigh - kNoisySettlingLow) / 2 + kPeriodS},
     false},
    // Cut off 2 s after it enters the band: not yet shown to stay there.
    {"CutShort",
     {FirstOrder(20, 120, kTau), kSetAtS + kTau* kLn50 + 2},
     120,
     20,
     {kTau * kLn9, kT},
     {0.0, 1e-9},
     {std::nullopt},
     {std::nullopt}},
    // Ends before it gets to 90 %: no rise time either.
    {"CutBeforeNinety",
     {FirstOrder(20, 120, kTau), kSetAtS + 15},
     120,
     20,
     {std::nullopt},
     {0.0, 1e-9},
     {std::nullopt},
     {std::nullopt}},
    // Undamped: swings around the set temperature for good.
    {"NeverSettles",
     {kHunting, 120},
     100,
     70,
     {kHuntingRise, kT},
     {kHuntingOvershoot, 1e-3},
     {std::numbers::pi / kHuntingWd, kPeriodS / 2},
     {std::nullopt}},
    // Creeps towards it: never within 2 % in the record.
    {"Creeping",
     {FirstOrder(20, 120, 40), 120},
     120,
     20,
     {40 * kLn9, kT},
     {0.0, 1e-9},
     {std::nullopt},
     {std::nullopt}},
};

void CheckFigure(const char* what, const std::optional<double>& got, const Expect& want) {
    if (!want.value) {
        EXPECT_FALSE(got.has_value()) << what << " = " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_NEAR(*got, *want.value, want.tolerance) << what;
}

class StepFiguresTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepFiguresTest, FiguresAsTheClosedFormHasThem) {
    const StepCase& c = GetParam();
    const Record r = MakeRecord(c.trace, c.setC);
    const auto steps = FindSteps(r, {kPerDegree}, {});
    ASSERT_EQ(steps.size(), 1u);
    const StepFigures& f = steps[0];
    EXPECT_EQ(f.firstFrame, r.events[0].frameIndex);
    EXPECT_EQ(f.endFrame, r.FrameCount());
    EXPECT_NEAR(f.startValue, c.startC, 0.01 + c.trace.noise);
    EXPECT_DOUBLE_EQ(f.setTemperature, c.setC);
    EXPECT_DOUBLE_EQ(f.pGain, 0.008);
    EXPECT_NEAR(f.bandDegrees, 0.02 * std::abs(c.setC - f.startValue), 1e-12);
    CheckFigure("rise", f.riseTimeS, c.rise);
    CheckFigure("overshoot", f.overshootShare, c.overshootShare);
    if (f.overshootShare && f.overshootDegrees) {
        EXPECT_NEAR(*f.overshootDegrees, *f.overshootShare * std::abs(c.setC - f.startValue), 1e-9);
    }
    if (c.checkPeak) CheckFigure("peak", f.peakTimeS, c.peak);
    CheckFigure("settling", f.settlingTimeS, c.settling);
    EXPECT_EQ(f.settled, c.settling.value.has_value());
    EXPECT_NEAR(f.durationS, (r.frameTimeMs.back() - r.events[0].timeMs) / 1000.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Responses, StepFiguresTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepFigures, IaeAndSteadyStateErrorOfAFirstOrderStep) {
    // IAE of a first-order step over T: S tau (1 - exp(-T/tau)); an offset
    // that stays is the steady-state error, whatever the direction.
    struct Case {
        double startC, setC, offset;
    } cases[] = {{20, 120, 0}, {20, 120, 3}, {150, 50, 0}, {150, 50, -3}};
    for (const Case& c : cases) {
        const double endC = c.setC - c.offset;
        const Record r = MakeRecord({FirstOrder(c.startC, endC, kTau), 200}, c.setC);
        const auto steps = FindSteps(r, {kPerDegree}, {});
        ASSERT_EQ(steps.size(), 1u);
        const double T = 200 - kSetAtS, s = std::abs(endC - c.startC);
        // The offset lies on the side the step came from: the two add up.
        const double iae = std::abs(c.offset) * T + s * kTau * (1 - std::exp(-T / kTau));
        EXPECT_NEAR(steps[0].iae, iae, 0.002 * iae) << c.startC << "->" << c.setC;
        ASSERT_TRUE(steps[0].steadyStateError);
        EXPECT_NEAR(*steps[0].steadyStateError, c.offset, 0.01) << c.startC << "->" << c.setC;
        // An offset of 3 on a step of 100 stays outside 2 %.
        EXPECT_EQ(steps[0].settled, std::abs(c.offset) < 2) << c.startC << "->" << c.setC;
    }
}

TEST(StepFigures, AbsoluteBandFromTheSettings) {
    // +-5 degrees on a step of 100: exit where the distance is 5, tau ln 20.
    const Record r = MakeRecord({FirstOrder(20, 120, kTau)}, 120);
    StepSettings s;
    s.bandDegrees = 5.0;
    const auto steps = FindSteps(r, {kPerDegree}, s);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_DOUBLE_EQ(steps[0].bandDegrees, 5.0);
    ASSERT_TRUE(steps[0].settlingTimeS);
    EXPECT_NEAR(*steps[0].settlingTimeS, kTau * std::log(20.0), kT);
}

TEST(StepFigures, ValuesScaledToDegrees) {
    // value 1 = temperature x 4, as h8sim sends it.
    Record r = MakeRecord({FirstOrder(20, 120, kTau)}, 120);
    for (auto& v : r.value1) v = static_cast<std::int32_t>(std::lround(v / kPerDegree * 4));
    const auto steps = FindSteps(r, {4.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NEAR(steps[0].startValue, 20, 0.25);
    ASSERT_TRUE(steps[0].settlingTimeS);
    // Half a quarter degree at the 0.2 degrees a second it moves there, and a frame.
    EXPECT_NEAR(*steps[0].settlingTimeS, kTau * kLn50, 0.125 / 0.2 + kPeriodS);
}

// Set rows, start rows and what counts as a step.
class StepBoundaries : public ::testing::Test {
  protected:
    // 100 frames a second apart at value 1 = 50 degrees.
    Record Base() const {
        Record r;
        for (int k = 0; k < 100; ++k) {
            r.frameTimeMs.push_back(k * 1000);
            r.value1.push_back(50);
            r.value2.push_back(0);
        }
        return r;
    }
    static void Add(Record& r, EventKind kind, std::size_t frameIndex, double setC = NAN,
                    double p = NAN) {
        RecordEvent e;
        e.kind = kind;
        e.frameIndex = frameIndex;
        e.timeMs = static_cast<std::int64_t>(frameIndex) * 1000 - 500;
        e.setTemperature = setC;
        e.pGain = p;
        r.events.push_back(e);
    }
};

TEST_F(StepBoundaries, OnlyAChangedSetTemperatureMakesAStep) {
    Record r = Base();
    Add(r, EventKind::Start, 0);
    Add(r, EventKind::Set, 10, 100, 0.008);
    Add(r, EventKind::Set, 20, 100, 0.02);  // gains only: no step, and the step goes on
    Add(r, EventKind::PortLost, 30);
    Add(r, EventKind::Set, 40, 80, 0.02);
    Add(r, EventKind::Set, 50, 80, 0.03);
    Add(r, EventKind::Start, 60);  // a new run: the set temperature is not known
    Add(r, EventKind::Set, 70, 80, 0.03);
    Add(r, EventKind::Set, 80, NAN, 0.03);  // a row without one
    const auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].eventIndex, 1u);
    EXPECT_EQ(steps[0].firstFrame, 10u);
    EXPECT_EQ(steps[0].endFrame, 40u);
    EXPECT_DOUBLE_EQ(steps[0].pGain, 0.008);
    EXPECT_EQ(steps[1].eventIndex, 4u);
    EXPECT_EQ(steps[1].endFrame, 60u);  // ended by the start row
    EXPECT_EQ(steps[2].eventIndex, 7u);
    EXPECT_EQ(steps[2].firstFrame, 70u);
    EXPECT_EQ(steps[2].endFrame, 100u);
}

TEST_F(StepBoundaries, StartValueFromTheRunOnly) {
    Record r = Base();
    r.value1[9] = 40;  // the last frame of the run before
    r.value1[10] = 60;
    Add(r, EventKind::Start, 10);
    Add(r, EventKind::Set, 10, 100);   // before any frame of the run
    Add(r, EventKind::Set, 100, 120);  // after the last frame: no frames at all
    const auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_DOUBLE_EQ(steps[0].startValue, 60);
    EXPECT_EQ(steps[1].firstFrame, steps[1].endFrame);
    EXPECT_FALSE(steps[1].settled);
    EXPECT_FALSE(steps[1].riseTimeS);
    EXPECT_EQ(steps[1].iae, 0);
}

TEST_F(StepBoundaries, AStepOfNoSizeNeverSettlesWithoutAnAbsoluteBand) {
    // Already at the new set temperature: the share of nothing is no band.
    Record r = Base();
    Add(r, EventKind::Set, 10, 50);
    auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].settled);
    EXPECT_FALSE(steps[0].riseTimeS);
    EXPECT_FALSE(steps[0].overshootShare);
    StepSettings s;
    s.bandDegrees = 1.0;
    steps = FindSteps(r, {1.0}, s);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].settled);
    EXPECT_EQ(steps[0].settlingTimeS, 0.0);
}

// The settling rule at its edges: inside the band for at least a quarter of
// the time it took to get there, and for at least kSettledFrames frames.
TEST(StepFigures, SettledOnlyAfterAQuarterOfItsEntryTimeAndThreeFramesInside) {
    // From 0 to 100 with a band of 1 degree: the line from 98 (a second before
    // 40 s) to 100 (a second after) enters the band at 40 s, so a quarter of
    // the entry time is 10 s.
    constexpr double kEntryS = 40;
    struct Case {
        const char* name;
        std::vector<double> insideS;  // the frames after the entry, all at 100
        bool settled;
    } cases[] = {
        {"just under a quarter", {kEntryS + 1, kEntryS + 5, kEntryS + 9.9}, false},
        {"just over a quarter", {kEntryS + 1, kEntryS + 5, kEntryS + 10.1}, true},
        {"two frames inside", {kEntryS + 1, kEntryS + 40}, false},
        {"three frames inside", {kEntryS + 1, kEntryS + 20, kEntryS + 40}, true},
    };
    for (const Case& c : cases) {
        Record r;
        const auto frame = [&r](double s, std::int32_t value) {
            r.frameTimeMs.push_back(std::llround(s * 1000));
            r.value1.push_back(value);
            r.value2.push_back(0);
        };
        frame(-1, 0);  // the start value
        frame(1, 0);
        frame(kEntryS - 1, 98);
        for (const double t : c.insideS) frame(t, 100);
        RecordEvent set;
        set.kind = EventKind::Set;
        set.timeMs = 0;
        set.frameIndex = 1;
        set.setTemperature = 100;
        r.events.push_back(set);
        StepSettings settings;
        settings.bandDegrees = 1.0;
        const auto steps = FindSteps(r, {1.0}, settings);
        ASSERT_EQ(steps.size(), 1u) << c.name;
        EXPECT_EQ(steps[0].settled, c.settled) << c.name;
        if (c.settled) {
            ASSERT_TRUE(steps[0].settlingTimeS) << c.name;
            EXPECT_DOUBLE_EQ(*steps[0].settlingTimeS, kEntryS) << c.name;
        } else {
            EXPECT_FALSE(steps[0].settlingTimeS) << c.name;
        }
    }
}

// From the set row to the first frame the error runs from the start value's
// to the first frame's: a trapezoid like every other stretch.
TEST_F(StepBoundaries, TheFirstStretchOfIaeIsATrapezoidFromTheStartValue) {
    Record r = Base();
    r.value1[9] = 40;                // the start value; every frame from 10 on is 50
    Add(r, EventKind::Set, 10, 60);  // at 9.5 s
    const auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_DOUBLE_EQ(steps[0].startValue, 40);
    // (20 + 10) / 2 over 0.5 s, then 10 for the 89 s to frame 99.
    EXPECT_NEAR(steps[0].iae, 15 * 0.5 + 10 * 89, 1e-9);
}

TEST_F(StepBoundaries, AClockSetBackCountsNoNegativeTime) {
    Record r = Base();
    for (std::size_t k = 50; k < r.FrameCount(); ++k) r.frameTimeMs[k] -= 3600 * 1000;
    Add(r, EventKind::Set, 10, 60);
    const auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    // 10 degrees off from the set row to frame 49 and no further.
    EXPECT_NEAR(steps[0].iae, 10 * 39.5, 1e-9);
    EXPECT_GE(steps[0].durationS, 0);
}

// A gain-only 設定 inside a step: what comes after it answers other gains,
// so overshoot, peak, settling and the wrong-way swing stop there; the step
// itself goes on to the next set temperature.
TEST_F(StepBoundaries, AGainOnlySetRowEndsTheMeasuredWindow) {
    Record r = Base();
    // From 50 to 60: dips to 48 first, rises to 61 at frame 30, then (new
    // gains at frame 40) swings to 70 and back to 60.
    for (std::size_t k = 10; k < 100; ++k) r.value1[k] = 60;
    r.value1[12] = 48;
    r.value1[30] = 61;
    r.value1[45] = 70;
    r.value1[46] = 40;  // the wrong way, after the cut: not this step's figure
    Add(r, EventKind::Set, 10, 60, 0.008);
    Add(r, EventKind::Set, 40, 60, 0.02);
    Add(r, EventKind::Set, 60, 60, 0.03);  // a second change: the first one cut it
    auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    const StepFigures& f = steps[0];
    EXPECT_EQ(f.endFrame, 100u);
    ASSERT_TRUE(f.cutFrame && f.cutEventIndex && f.cutTimeS);
    EXPECT_EQ(*f.cutFrame, 40u);
    EXPECT_EQ(*f.cutEventIndex, 1u);
    EXPECT_NEAR(*f.cutTimeS, 30, 1e-9);
    EXPECT_DOUBLE_EQ(f.cutP, 0.02);
    EXPECT_NEAR(*f.overshootDegrees, 1, 1e-9);
    EXPECT_NEAR(*f.peakTimeS, 20.5, 1e-9);
    EXPECT_NEAR(*f.wrongWayDegrees, 2, 1e-9);
    // Settled within the window: in the band from frame 31 on, up to the cut.
    EXPECT_TRUE(f.settled);
    EXPECT_NEAR(*f.settlingTimeS, 20.5 + 0.8, 1e-9);  // 61 -> 60 crosses 60.2 at 0.8
    // The IAE and the duration are the whole step's.
    EXPECT_NEAR(f.durationS, 89.5, 1e-9);

    // Without the gain rows the later swing is the step's own.
    r.events.resize(1);
    steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].cutFrame);
    EXPECT_NEAR(*steps[0].overshootDegrees, 10, 1e-9);
    EXPECT_NEAR(*steps[0].wrongWayDegrees, 10, 1e-9);
}

TEST_F(StepBoundaries, TheSameGainsAgainCutNothing) {
    Record r = Base();
    Add(r, EventKind::Set, 10, 60, 0.008);
    Add(r, EventKind::Set, 40, 60, 0.008);
    const auto steps = FindSteps(r, {1.0}, {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].cutFrame);
    EXPECT_EQ(*steps[0].wrongWayDegrees, 0);
}

}  // namespace
}  // namespace h8::workbench
