/*
 * Checks three parts of the simulator: how a FaultPlan turns one monitor frame into timed bursts,
 * how a ParamReceiver cuts incoming bytes into frames or fragments, and how ParseArgs fills
 * SimOptions from command-line words. Times are plain numbers handed in by the tests, so nothing
 * waits on a clock. Small helpers turn bytes into hex text and back, which lets the tables state
 * both input and results as readable strings. A receiver keeps bytes between calls, so the steps
 * of a case run in order on one object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/FaultPlan.h"
#include "sim/ParamReceiver.h"
#include "sim/SimFrames.h"
#include "sim/SimOptions.h"

namespace h8::sim {
namespace {

// A status byte, then 800 (03 20) and 700 (02 BC), high byte first. All five bytes differ, so a
// cut in the wrong place or a changed order shows up in the comparison.
const MonitorFrame kFrame = {0x01, 0x03, 0x20, 0x02, 0xBC};

// Gives one text for each burst, delay first: 250 ms before three bytes becomes `250:20 02 BC`. A
// plan without bursts gives an empty list.
std::vector<std::string> BurstTexts(const FramePlan& p) {
    std::vector<std::string> out;
    for (const auto& b : p.bursts)
        out.push_back(std::to_string(b.delayMs) + ":" + HexBytes(b.bytes));
    return out;
}

TEST(FaultPlanTest, ShapesEachFrameAsConfigured) {
    struct Case {
        const char* name;
        FaultConfig config;
        // The `every` settings pick multiples of their value: with splitEvery 3, frame 6 is split
        // and frame 2 is not.
        int number;
        std::vector<std::string> bursts;
    };
    FaultConfig split;
    split.splitAt = 2;
    split.splitGapMs = 250;
    split.splitEvery = 1;
    // Copied only after the three split fields are set, so that it differs from `split` in nothing
    // but how often it applies.
    FaultConfig splitThird = split;
    splitThird.splitEvery = 3;
    FaultConfig shortened;
    shortened.shortLength = 3;
    shortened.shortEvery = 2;
    FaultConfig empty;
    // A length of zero must give no burst at all, not one burst without bytes.
    empty.shortLength = 0;
    empty.shortEvery = 1;
    FaultConfig splitPastEnd = split;
    splitPastEnd.splitAt = 5;  // nothing left for a second burst
    // Shortening comes first: 5 bytes are cut to 3, and the split at 2 then leaves bursts of 2
    // bytes and 1 byte.
    FaultConfig shortThenSplit = split;
    shortThenSplit.shortLength = 3;
    shortThenSplit.shortEvery = 1;
    const Case cases[] = {
        {"plain", FaultConfig{}, 1, {"0:01 03 20 02 BC"}},
        {"split", split, 1, {"0:01 03", "250:20 02 BC"}},
        {"split every third, frame 2", splitThird, 2, {"0:01 03 20 02 BC"}},
        {"split every third, frame 6", splitThird, 6, {"0:01 03", "250:20 02 BC"}},
        {"short on even frame", shortened, 4, {"0:01 03 20"}},
        {"short not on odd frame", shortened, 3, {"0:01 03 20 02 BC"}},
        {"zero bytes", empty, 1, {}},
        {"split at the end", splitPastEnd, 1, {"0:01 03 20 02 BC"}},
        {"short, then split", shortThenSplit, 1, {"0:01 03", "250:20"}},
    };
    for (const auto& c : cases) {
        FaultPlan plan(c.config);
        EXPECT_EQ(BurstTexts(plan.Plan(c.number, kFrame)), c.bursts) << c.name;
    }
}

TEST(FaultPlanTest, NoiseIsAppendedAndRepeatsWithTheSeed) {
    FaultConfig cfg;
    cfg.noiseBytes = 7;
    cfg.noiseEvery = 1;
    cfg.seed = 42;
    // These two share a seed and are asked for the same frames in the same order, so their noise
    // must agree. Only the seed differs for the third plan.
    FaultPlan a(cfg), b(cfg);
    cfg.seed = 43;
    FaultPlan other(cfg);
    std::vector<std::uint8_t> first;
    for (int n = 1; n <= 3; ++n) {
        const FramePlan pa = a.Plan(n, kFrame);
        const FramePlan pb = b.Plan(n, kFrame);
        // Stops before bursts[0] is used on an empty list.
        ASSERT_EQ(pa.bursts.size(), 1u);
        const auto& bytes = pa.bursts[0].bytes;
        // The 5 bytes of the frame and 7 of noise. The next check makes sure that the noise
        // follows the frame and leaves its bytes alone.
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_TRUE(std::equal(kFrame.begin(), kFrame.end(), bytes.begin()));
        EXPECT_EQ(bytes, pb.bursts[0].bytes);
        if (n == 1) first = bytes;
        // The frame itself is the same each time, so any difference from the first result comes
        // from the noise.
        if (n > 1) {
            EXPECT_NE(bytes, first) << "noise differs from frame to frame";
        }
    }
    EXPECT_NE(other.Plan(1, kFrame).bursts[0].bytes, first);
}

TEST(FaultPlanTest, PauseAndHangUpFollowTheirFrameOnly) {
    FaultConfig cfg;
    cfg.pauseAfter = 2;
    cfg.pauseMs = 900;
    cfg.hangUpAfter = 4;
    FaultPlan plan(cfg);
    // Both settings name a single frame and do not repeat: 4 is a multiple of 2, yet it hangs up
    // without a pause.
    const struct {
        int number, pause;
        bool hangUp;
    } cases[] = {{1, 0, false}, {2, 900, false}, {3, 0, false}, {4, 0, true}, {5, 0, false}};
    for (const auto& c : cases) {
        const FramePlan p = plan.Plan(c.number, kFrame);
        EXPECT_EQ(p.pauseAfterMs, c.pause) << c.number;
        EXPECT_EQ(p.hangUpAfter, c.hangUp) << c.number;
    }
}

// Reads two digits and skips a separator, so `07 D0 00` is taken at offsets 0, 3 and 6. Writing
// the bound as k + 1 lets an empty text give no bytes, where size() - 1 would wrap around.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> v;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 3) {
        v.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    }
    return v;
}

TEST(ParamReceiverTest, CutsFramesAndDropsQuietFragments) {
    const std::string frame = "07 D0 00 01 38 80 00 00 00 64 00 00 00 00 00 00";
    struct Step {
        std::int64_t atMs;
        std::string hex;  // empty: only time passes
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;  // "F <hex>" a frame, "X <hex>" a fragment
    };
    // Sixteen bytes make a frame. The piece of 11 characters holds 4 of them, and starting again
    // at 12 skips the blank between. The limit is inclusive: a fragment is dropped after 100 ms of
    // quiet but kept at 99.
    const Case cases[] = {
        {"one write", {{0, frame}}, {"F " + frame}},
        {"in pieces close together",
         {{0, frame.substr(0, 11)}, {30, frame.substr(12)}},
         {"F " + frame}},
        {"two frames in one read", {{0, frame + " " + frame}}, {"F " + frame, "F " + frame}},
        {"fragment left quiet", {{0, "07 D0 00"}, {100, ""}}, {"X 07 D0 00"}},
        {"fragment not yet quiet", {{0, "07 D0 00"}, {99, ""}}, {}},
        {"fragment, then a whole frame", {{0, "AA BB"}, {500, frame}}, {"X AA BB", "F " + frame}},
    };
    for (const auto& c : cases) {
        ParamReceiver rx(100);
        std::vector<std::string> got;
        auto note = [&](const ParamReceiver::Event& e) {
            got.push_back(std::string(e.complete ? "F " : "X ") + HexBytes(e.bytes));
        };
        for (const auto& s : c.steps) {
            const auto b = Bytes(s.hex);
            // Feed runs before Expire, as when bytes arrive late. In the last case Feed itself has
            // to give up AA BB at 500 ms before it takes the new bytes, or the two would become
            // the start of a wrong frame.
            for (const auto& e : rx.Feed(b.data(), b.size(), s.atMs)) note(e);
            if (auto e = rx.Expire(s.atMs)) note(*e);
        }
        EXPECT_EQ(got, c.events) << c.name;
    }
}

TEST(ParamReceiverTest, DeadlineOnlyWhileAFragmentWaits) {
    ParamReceiver rx(100);
    EXPECT_FALSE(rx.Deadline());
    const std::uint8_t b[] = {1, 2};
    rx.Feed(b, 2, 1000);
    // Bytes fed at 1000 with a limit of 100 ms fall due at 1100, and Expire at exactly that moment
    // clears the deadline.
    EXPECT_EQ(rx.Deadline(), 1100);
    rx.Expire(1100);
    EXPECT_FALSE(rx.Deadline());
}

// Lets a test write the arguments as a braced list, even an empty one. The program's name is not
// among them.
ParsedArgs Parse(std::initializer_list<const char*> args) {
    return ParseArgs(std::vector<std::string>(args.begin(), args.end()));
}

TEST(SimOptionsTest, DefaultsMatchThePanel) {
    const ParsedArgs p = Parse({});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->linkPath, "./ttyH8sim");
    EXPECT_EQ(p.options->periodMs, 1000);
    EXPECT_EQ(p.options->params, (ControllerParams{200, 0.008, 0.00001, 0}));
    EXPECT_EQ(p.options->faults.splitEvery, 0);
    EXPECT_EQ(p.options->faults.shortEvery, 0);
    EXPECT_EQ(p.options->faults.noiseEvery, 0);
}

TEST(SimOptionsTest, ValuesLandInTheirFields) {
    struct Case {
        std::vector<std::string> args;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        bool (*check)(const SimOptions&);
    };
    // `--split-at`, `--short` and `--noise-every` show how options combine: a fault given alone
    // applies to every frame, but an explicit interval is kept even when it comes first. Likewise
    // `--ambient` also moves the starting temperature, unless `--start-temp` has set it. A value
    // may begin with a minus sign, and a lower-case parity letter is stored in upper case.
    const Case cases[] = {
        {{"--link", "/tmp/x"}, [](const SimOptions& o) { return o.linkPath == "/tmp/x"; }},
        {{"--link=/tmp/y"}, [](const SimOptions& o) { return o.linkPath == "/tmp/y"; }},
        {{"--period", "250", "--frames", "9"},
         [](const SimOptions& o) { return o.periodMs == 250 && o.frames == 9; }},
        {{"--p", "0.02", "--i=1e-4", "--d", "-0.5", "--set", "150"},
         [](const SimOptions& o) {
             return o.params == ControllerParams{150, 0.02, 1e-4, -0.5};
         }},
        {{"--split-at", "2"},
         [](const SimOptions& o) { return o.faults.splitAt == 2 && o.faults.splitEvery == 1; }},
        {{"--split-every", "4", "--split-at", "3", "--split-gap", "300"},
         [](const SimOptions& o) {
             return o.faults.splitEvery == 4 && o.faults.splitAt == 3 && o.faults.splitGapMs == 300;
         }},
        {{"--short", "0"},
         [](const SimOptions& o) { return o.faults.shortLength == 0 && o.faults.shortEvery == 1; }},
        {{"--noise", "3", "--noise-every", "5"},
         [](const SimOptions& o) { return o.faults.noiseBytes == 3 && o.faults.noiseEvery == 5; }},
        {{"--ambient", "30"},
         [](const SimOptions& o) { return o.plant.ambientC == 30 && o.plant.startC == 30; }},
        {{"--start-temp", "180", "--ambient", "30"},
         [](const SimOptions& o) { return o.plant.startC == 180 && o.plant.ambientC == 30; }},
        {{"--status-byte", "255", "--keep-link", "--quiet", "--timestamps"},
         [](const SimOptions& o) {
             return o.statusByte == 255 && o.keepLink && o.quiet && o.timestamps;
         }},
        {{"--parity", "n", "--baud", "9600", "--device", "/dev/ttyS0"},
         [](const SimOptions& o) {
             return o.parity == 'N' && o.baud == 9600 && o.devicePath == "/dev/ttyS0";
         }},
        {{"--hangup-after", "3", "--linger", "500"},
         [](const SimOptions& o) {
             return o.faults.hangUpAfter == 3 && o.lingerMs == 500 && o.faults.hangUpDelayMs == 20;
         }},
        {{"--hangup-delay", "300"},
         [](const SimOptions& o) { return o.faults.hangUpDelayMs == 300; }},
    };
    for (const auto& c : cases) {
        const ParsedArgs p = ParseArgs(c.args);
        ASSERT_TRUE(p.options) << c.args[0] << ": " << p.error;
        EXPECT_TRUE(c.check(*p.options)) << c.args[0];
    }
}

TEST(SimOptionsTest, RefusesWhatItCannotUse) {
    // Covers unknown names, missing or empty values, trailing characters as in `1x`, and numbers
    // out of range. A short length of 5 is refused because it would be the whole frame, and
    // `--quiet` is a switch that takes no value.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},        {"--period"},      {"--period", "0"},
        {"--period", "1x"}, {"--p", "abc"},    {"--p", "inf"},
        {"--short", "5"},   {"--parity", "X"}, {"--status-byte", "256"},
        {"--quiet=1"},      {"--link", ""},    {"--heater-max", "1.5"},
    };
    for (const auto& args : cases) {
        const ParsedArgs p = ParseArgs(args);
        EXPECT_FALSE(p.options) << args[0];
        EXPECT_FALSE(p.error.empty()) << args[0];
    }
    EXPECT_TRUE(Parse({"--period", "5", "--help"}).help);
}

TEST(SimOptionsTest, SpeedupAndFastFrames) {
    struct Case {
        std::vector<std::string> args;
        int periodMs;
        double simulatedS;
    } cases[] = {
        {{}, 1000, 1.0},
        {{"--speedup", "10"}, 1000, 10.0},
        {{"--speedup", "10", "--fast-frames"}, 100, 1.0},
        {{"--period", "500", "--speedup", "4", "--fast-frames"}, 125, 0.5},
        {{"--period", "500", "--speedup", "0.5"}, 500, 0.25},
        {{"--period", "500", "--speedup", "0.5", "--fast-frames"}, 1000, 0.5},
    };
    for (const auto& c : cases) {
        const ParsedArgs p = ParseArgs(c.args);
        ASSERT_TRUE(p.options);
        EXPECT_EQ(p.options->EffectivePeriodMs(), c.periodMs);
        EXPECT_DOUBLE_EQ(p.options->SimulatedSecondsPerFrame(), c.simulatedS);
    }
}

}  // namespace
}  // namespace h8::sim
