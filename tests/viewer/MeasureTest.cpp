#include <gtest/gtest.h>

#include <cmath>

#include "viewer/Measure.h"

namespace h8::viewer {
namespace {

using workbench::Record;
using workbench::RecordFormat;

Record Frames(std::vector<std::int64_t> times, RecordFormat format = RecordFormat::Csv) {
    Record r;
    r.format = format;
    r.frameTimeMs = std::move(times);
    for (std::size_t k = 0; k < r.frameTimeMs.size(); ++k) {
        r.value1.push_back(static_cast<std::int32_t>(100 + 10 * k));
        r.value2.push_back(static_cast<std::int32_t>(700 - 5 * k));
    }
    return r;
}

TEST(NearestFrame, TakesTheCloserNeighbourWithinTheRangeOnly) {
    const Record r = Frames({1000, 1250, 1500, 1750, 2000, 2250});
    struct Case {
        const char* name;
        FrameRange range;
        double time;
        std::optional<std::size_t> frame;
    };
    const Case cases[] = {
        {"exact", {0, 6}, 1500, 2},
        {"closer to the left", {0, 6}, 1374, 1},
        {"closer to the right", {0, 6}, 1376, 2},
        {"a tie takes the earlier", {0, 6}, 1375, 1},
        {"before the first", {0, 6}, -5e9, 0},
        {"after the last", {0, 6}, 5e9, 5},
        {"inside a run only", {2, 4}, 2250, 3},
        {"a run's start", {2, 4}, 0, 2},
        {"empty range", {3, 3}, 1500, std::nullopt},
        {"range past the frames is cut", {4, 99}, 9e9, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(NearestFrame(r, c.range, c.time), c.frame) << c.name;
}

TEST(DifferenceOf, TimeInSecondsForCsvAndFramesForDatWithSlopes) {
    const Record csv = Frames({1000, 11000});
    const Difference d = DifferenceOf(ReadingOf(csv, 0), ReadingOf(csv, 1), RecordFormat::Csv);
    EXPECT_DOUBLE_EQ(d.dt, 10.0);
    EXPECT_DOUBLE_EQ(d.dValue1, 10);
    EXPECT_DOUBLE_EQ(d.dValue2, -5);
    ASSERT_TRUE(d.slope1 && d.slope2);
    EXPECT_DOUBLE_EQ(*d.slope1, 1.0);
    EXPECT_DOUBLE_EQ(*d.slope2, -0.5);

    // Backwards (B before A): the signs turn.
    const Difference back = DifferenceOf(ReadingOf(csv, 1), ReadingOf(csv, 0), RecordFormat::Csv);
    EXPECT_DOUBLE_EQ(back.dt, -10.0);
    EXPECT_DOUBLE_EQ(*back.slope1, 1.0);

    const Record dat = Frames({0, 1, 2, 3, 4}, RecordFormat::Dat);
    const Difference f = DifferenceOf(ReadingOf(dat, 0), ReadingOf(dat, 4), RecordFormat::Dat);
    EXPECT_DOUBLE_EQ(f.dt, 4);
    EXPECT_DOUBLE_EQ(*f.slope1, 10);

    // The same point twice: no slope.
    const Difference same = DifferenceOf(ReadingOf(csv, 1), ReadingOf(csv, 1), RecordFormat::Csv);
    EXPECT_EQ(same.dt, 0);
    EXPECT_FALSE(same.slope1 || same.slope2);
}

TEST(AlignAtStep, TimeSinceTheSetRowAndDegreesSinceTheStart) {
    Record r = Frames({9000, 10500, 11000, 12000, 20000});
    r.value1 = {400, 400, 480, 560, 800};  // value 1 = 4 x degrees
    workbench::StepFigures step;
    step.firstFrame = 1;
    step.endFrame = 4;
    step.timeMs = 10000;
    step.startValue = 100;
    step.setTemperature = 200;
    const AlignedStep a = AlignAtStep(r, step, workbench::ValueScales{4.0});
    EXPECT_EQ(a.timeS, (std::vector<double>{0.5, 1.0, 2.0}));
    EXPECT_EQ(a.value, (std::vector<double>{0, 20, 40}));
    EXPECT_DOUBLE_EQ(a.setChange, 100);

    // Two attempts of the same size line up whatever their absolute temperatures.
    Record r2 = Frames({50000, 50500, 51000, 52000});
    r2.value1 = {1200, 1200, 1280, 1360};
    workbench::StepFigures later = step;
    later.firstFrame = 1;
    later.endFrame = 4;
    later.timeMs = 50000;
    later.startValue = 300;
    later.setTemperature = 400;
    const AlignedStep b = AlignAtStep(r2, later, workbench::ValueScales{4.0});
    EXPECT_EQ(b.value, (std::vector<double>{0, 20, 40}));
    EXPECT_EQ(b.timeS, (std::vector<double>{0.5, 1.0, 2.0}));
    EXPECT_DOUBLE_EQ(b.setChange, a.setChange);
}

TEST(AlignedColumns, EachColumnKeepsItsExtremesAndEmptyColumnsStayEmpty) {
    AlignedStep s;
    for (int k = 0; k < 1000; ++k) {
        s.timeS.push_back(k * 0.01);
        s.value.push_back(k == 537 ? 99.0 : (k % 2 ? 1.0 : -1.0));
    }
    const auto cols = AlignedColumns(s, 0, 10, 10);
    ASSERT_EQ(cols.size(), 10u);
    for (std::size_t c = 0; c < 10; ++c) {
        ASSERT_TRUE(cols[c].valid) << c;
        EXPECT_EQ(cols[c].lo, -1.0) << c;
        EXPECT_EQ(cols[c].hi, c == 5 ? 99.0 : 1.0) << c;
    }
    // Past the step's end: nothing.
    const auto later = AlignedColumns(s, 20, 30, 4);
    for (const auto& c : later) EXPECT_FALSE(c.valid);
}

}  // namespace
}  // namespace h8::viewer
