/*
 * Checks the two point arrays behind a sweeping chart, where the column of a point is fixed in
 * advance and plotting fills in its row. The tests call PrefillTraces first to set the columns,
 * then PlotPoint, which writes one row into each trace at PointCount and advances it. Clear and
 * the end of a sweep both send the next point back to index 0 while old rows stay in place. Points
 * past the sweep are filled with a sentinel to show that neither prefilling nor plotting reaches
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "chart/TraceModel.h"
#include "support/CaseName.h"

namespace h8::chart {
namespace {

// Cannot be mistaken for a prefilled point, whose x ends at 643 and whose y is 0, nor for a row
// plotted from the small values used here.
constexpr int kSentinel = 7777;

// The cast avoids sign conversion at each use. The array's operator[] does no range check, so k
// must lie in 0 to kCapacity - 1.
const QPoint& At(const std::array<QPoint, TraceModel::kCapacity>& trace, int k) {
    return trace[static_cast<std::size_t>(k)];
}

// The arrays are handed to the polyline call as they stand: x, y pairs of
// 32-bit integers with nothing in between.
static_assert(sizeof(QPoint) == 2 * sizeof(std::int32_t));
// 8000 integers are 4000 points, since each takes an x and a y.
static_assert(sizeof(TraceModel::Trace1) == 8000 * sizeof(std::int32_t));

TEST(TraceModel, StartsAllZeroWithNothingDrawn) {
    const TraceModel m;
    EXPECT_EQ(m.PointCount, 0);
    for (int k = 0; k < TraceModel::kCapacity; ++k) {
        ASSERT_EQ(At(m.Trace1, k), QPoint(0, 0)) << k;
        ASSERT_EQ(At(m.Trace2, k), QPoint(0, 0)) << k;
    }
}

struct ColumnCase {
    int point;
    int x;
};

class PrefillColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(PrefillColumn, PlacesPointAtItsColumn) {
    TraceModel m;
    m.PrefillTraces();
    EXPECT_EQ(At(m.Trace1, GetParam().point), QPoint(GetParam().x, 0));
    EXPECT_EQ(At(m.Trace2, GetParam().point), QPoint(GetParam().x, 0));
}

// k / 5.6 to nearest; 14, 70 and 126 land on exact halves and go to the even
// neighbour, 42 lies just above 7.5.
INSTANTIATE_TEST_SUITE_P(Columns, PrefillColumn,
                         ::testing::Values(ColumnCase{0, 0}, ColumnCase{1, 0}, ColumnCase{2, 0},
                                           ColumnCase{3, 1}, ColumnCase{8, 1}, ColumnCase{9, 2},
                                           ColumnCase{14, 2}, ColumnCase{42, 8}, ColumnCase{70, 12},
                                           ColumnCase{126, 22}, ColumnCase{600, 107},
                                           ColumnCase{3564, 636}, ColumnCase{3565, 637},
                                           ColumnCase{3600, 643}),
                         [](const auto& info) {
                             return h8::test::CaseName({"point", std::to_string(info.param.point),
                                                        "column", std::to_string(info.param.x)});
                         });

TEST(TraceModel, PrefillSetsEveryColumnInOrderAndLeavesTheRestAlone) {
    TraceModel m;
    for (int k = 0; k < TraceModel::kCapacity; ++k) {
        m.Trace1[static_cast<std::size_t>(k)] = QPoint(kSentinel, kSentinel);
        m.Trace2[static_cast<std::size_t>(k)] = QPoint(kSentinel, kSentinel);
    }
    m.PrefillTraces();
    // Starts at 1 because each point is compared with the one before it; point 0 itself is covered
    // by ColumnCase{0, 0}.
    for (int k = 1; k < TraceModel::kSweepPoints; ++k) {
        // At 5.6 points to a column, neighbours share a column or move on by one, so no column is
        // skipped and the trace does not run backwards.
        const int step = At(m.Trace1, k).x() - At(m.Trace1, k - 1).x();
        ASSERT_TRUE(step == 0 || step == 1) << "point " << k;
        ASSERT_EQ(At(m.Trace1, k), At(m.Trace2, k)) << k;
        ASSERT_EQ(At(m.Trace1, k).y(), 0) << k;
    }
    for (int k = TraceModel::kSweepPoints; k < TraceModel::kCapacity; ++k) {
        ASSERT_EQ(At(m.Trace1, k), QPoint(kSentinel, kSentinel)) << k;
        ASSERT_EQ(At(m.Trace2, k), QPoint(kSentinel, kSentinel)) << k;
    }
    // Prefilling writes the arrays without counting the points as plotted.
    EXPECT_EQ(m.PointCount, 0);
}

// Each trace has its own scale but the same zero row, 340. Rows are stored without clamping: 1234
// gives 340 - 340.584 = -0.584, which is stored as -1.
struct RowCase {
    std::int32_t value1;
    int row1;
    std::int32_t value2;
    int row2;
};

class PlotRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(PlotRow, StoresRowsOfBothValues) {
    const RowCase c = GetParam();
    TraceModel m;
    m.PrefillTraces();
    m.PlotPoint(c.value1, c.value2);
    EXPECT_EQ(m.PointCount, 1);
    EXPECT_EQ(At(m.Trace1, 0), QPoint(0, c.row1));
    EXPECT_EQ(At(m.Trace2, 0), QPoint(0, c.row2));
}

// 340 - v x 0.276 and 340 - v x 0.455 to nearest, halves to even:
// 375 -> 236.5 and 100 -> 294.5, 500 -> 112.5 go down, 125 -> 305.5 up.
INSTANTIATE_TEST_SUITE_P(Rows, PlotRow,
                         ::testing::Values(RowCase{0, 340, 0, 340}, RowCase{1234, -1, 567, 82},
                                           RowCase{1231, 0, 747, 0}, RowCase{1233, 0, 748, 0},
                                           RowCase{1000, 64, 749, -1}, RowCase{375, 236, 100, 294},
                                           RowCase{125, 306, 500, 112},
                                           RowCase{65535, -17748, 65535, -29478}),
                         [](const auto& info) {
                             return h8::test::NumberedCaseName(info.index,
                                                               {std::to_string(info.param.value1),
                                                                std::to_string(info.param.value2)});
                         });

TEST(TraceModel, PointsFollowOneAnotherAndKeepTheirColumns) {
    TraceModel m;
    m.PrefillTraces();
    // Kept as a reference for the columns, because plotting below changes the points of m.
    const TraceModel prefilled = m;
    for (int k = 0; k < 20; ++k) m.PlotPoint(k * 50, k * 30);
    EXPECT_EQ(m.PointCount, 20);
    for (int k = 0; k < 20; ++k) {
        // A new model puts each value into point 0, giving its row independently of what was
        // plotted before. It is not prefilled, so its x is 0 and the expected x comes from the
        // prefilled copy.
        TraceModel one;
        one.PlotPoint(k * 50, k * 30);
        EXPECT_EQ(At(m.Trace1, k), QPoint(At(prefilled.Trace1, k).x(), At(one.Trace1, 0).y()));
        EXPECT_EQ(At(m.Trace2, k), QPoint(At(prefilled.Trace2, k).x(), At(one.Trace2, 0).y()));
    }
    // Twenty calls fill points 0 to 19; the next one must still be as prefilled.
    EXPECT_EQ(At(m.Trace1, 20), At(prefilled.Trace1, 20));
}

TEST(TraceModel, ClearRestartsAtPointZeroAndKeepsOldRows) {
    TraceModel m;
    m.PrefillTraces();
    for (int k = 0; k < 10; ++k) m.PlotPoint(1000, 200);
    m.Clear();
    EXPECT_EQ(m.PointCount, 0);
    // Clear resets the count but not the rows: 1000 still shows as 340 - 276 = 64. Whoever reads
    // the arrays must therefore go by PointCount.
    EXPECT_EQ(At(m.Trace1, 0).y(), 64);

    m.PlotPoint(0, 0);
    EXPECT_EQ(m.PointCount, 1);
    EXPECT_EQ(At(m.Trace1, 0), QPoint(0, 340));
    EXPECT_EQ(At(m.Trace2, 0), QPoint(0, 340));
    // Not yet overwritten.
    EXPECT_EQ(At(m.Trace1, 1).y(), 64);
    // 200 on the second trace is 340 - 91 = 249.
    EXPECT_EQ(At(m.Trace2, 9).y(), 249);
}

TEST(TraceModel, NextPointAfterAFullSweepStartsOverAsAfterCls) {
    TraceModel swept;
    swept.PrefillTraces();
    for (int k = 0; k < TraceModel::kSweepPoints; ++k) swept.PlotPoint(1000, 200);
    // A full sweep keeps its full count until another point arrives, so the completed trace
    // remains readable; the restart happens inside the next PlotPoint.
    ASSERT_EQ(swept.PointCount, TraceModel::kSweepPoints);
    EXPECT_EQ(At(swept.Trace1, 3600), QPoint(643, 64));

    // Copied before the extra point, so both models start from the same full sweep and differ only
    // in how they restart.
    TraceModel cleared = swept;
    cleared.Clear();
    cleared.PlotPoint(0, 0);

    swept.PlotPoint(0, 0);
    EXPECT_EQ(swept.PointCount, 1);
    EXPECT_EQ(swept.Trace1, cleared.Trace1);
    EXPECT_EQ(swept.Trace2, cleared.Trace2);
}

TEST(TraceModel, ManySweepsNeverTouchPointsBeyondTheSweep) {
    TraceModel m;
    m.PrefillTraces();
    for (int k = TraceModel::kSweepPoints; k < TraceModel::kCapacity; ++k) {
        m.Trace1[static_cast<std::size_t>(k)] = QPoint(kSentinel, kSentinel);
        m.Trace2[static_cast<std::size_t>(k)] = QPoint(kSentinel, kSentinel);
    }
    int highest = 0;
    // Three full sweeps and five more points: the count must peak at kSweepPoints and end at 5.
    // The peak is taken after each call because the final count alone would not show an overrun.
    for (int n = 0; n < 3 * TraceModel::kSweepPoints + 5; ++n) {
        m.PlotPoint(n % 1000, n % 700);
        highest = std::max(highest, m.PointCount);
    }
    EXPECT_EQ(highest, TraceModel::kSweepPoints);
    EXPECT_EQ(m.PointCount, 5);
    for (int k = TraceModel::kSweepPoints; k < TraceModel::kCapacity; ++k) {
        ASSERT_EQ(At(m.Trace1, k), QPoint(kSentinel, kSentinel)) << k;
        ASSERT_EQ(At(m.Trace2, k), QPoint(kSentinel, kSentinel)) << k;
    }
}

}  // namespace
}  // namespace h8::chart
