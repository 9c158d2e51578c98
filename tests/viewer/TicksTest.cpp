#include <gtest/gtest.h>

#include "viewer/Ticks.h"

namespace h8::viewer {
namespace {

// 2026-12-22 08:00:00 in +09:00.
constexpr double kMorning = 1797894000000.0;
constexpr int kJst = 9 * 3600;

TEST(TimeTicks, RoundStepsOfTheClockLabelledInTheRecordsOffset) {
    struct Case {
        const char* name;
        Span span;
        double pixels;
        std::vector<std::string> firstLabels;
        double step;
    };
    const Case cases[] = {
        {"ten minutes over 1000 px: two minutes",
         {kMorning + 5000, kMorning + 600'000},
         1000,
         {"08:02", "08:04", "08:06"},
         120'000},
        {"a minute: 10 s",
         {kMorning - 1, kMorning + 60'000},
         800,
         {"08:00:00", "08:00:10"},
         10'000},
        {"two seconds: 200 ms",
         {kMorning, kMorning + 2000},
         1200,
         {"08:00:00.000", "08:00:00.200"},
         200},
        {"a week: days from the local midnight",
         {kMorning, kMorning + 7 * 86'400'000.0},
         1000,
         {"12-23 00:00", "12-24 00:00"},
         86'400'000},
    };
    for (const Case& c : cases) {
        const auto ticks = TimeTicks(c.span, c.pixels, 110, kJst);
        ASSERT_GE(ticks.size(), c.firstLabels.size()) << c.name;
        for (std::size_t k = 0; k < c.firstLabels.size(); ++k) {
            EXPECT_EQ(ticks[k].label, c.firstLabels[k]) << c.name;
            EXPECT_TRUE(c.span.Contains(ticks[k].at)) << c.name;
        }
        EXPECT_DOUBLE_EQ(ticks[1].at - ticks[0].at, c.step) << c.name;
        // Never crowded past the spacing asked for.
        EXPECT_LE(ticks.size(), c.pixels / 110 + 1) << c.name;
    }
}

TEST(NumberTicks, OneTwoFiveStepsWithTheirDecimals) {
    struct Case {
        Span span;
        double pixels;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {{0, 800}, 400, {"0", "100", "200", "300", "400", "500", "600", "700", "800"}},
        {{-1, 1}, 200, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        {{99.9, 100.35}, 200, {"99.9", "100.0", "100.1", "100.2", "100.3"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (const auto& t : NumberTicks(c.span, c.pixels, 40)) labels.push_back(t.label);
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_TRUE(NumberTicks({5, 5}, 400, 40).empty());
}

TEST(TimeText, AsTheMonitorWroteIt) {
    EXPECT_EQ(TimeText(kMorning + 3'723'045, kJst, false), "09:02:03.045");
    EXPECT_EQ(TimeText(kMorning, kJst, true), "2026-12-22 08:00:00.000");
    EXPECT_EQ(TimeText(kMorning, 0, true), "2026-12-21 23:00:00.000");
}

}  // namespace
}  // namespace h8::viewer
