#include "chart/TraceModel.h"

#include <cmath>

namespace h8::chart {
namespace {

// Nearest integer, an exact half to the even neighbour (the default
// floating-point rounding mode).
int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

constexpr int kBottomRow = 340;
constexpr double kPointsPerColumn = 5.6;
constexpr double kRowsPerUnit1 = 0.276;
constexpr double kRowsPerUnit2 = 0.455;

}  // namespace

void TraceModel::PrefillTraces() {
    ++revision_;
    for (int k = 0; k < kSweepPoints; ++k) {
        const int x = RoundEven(k / kPointsPerColumn);
        Trace1[static_cast<std::size_t>(k)] = QPoint(x, 0);
        Trace2[static_cast<std::size_t>(k)] = QPoint(x, 0);
    }
}

void TraceModel::PlotPoint(std::int32_t value1, std::int32_t value2) {
    // Only points 0..3600 have an x; the next one begins a new sweep, so no
    // point ever lands at x 0 by accident or outside the arrays.
    ++revision_;
    if (PointCount >= kSweepPoints || PointCount < 0) PointCount = 0;
    const auto k = static_cast<std::size_t>(PointCount);
    Trace1[k].setY(RoundEven(kBottomRow - value1 * kRowsPerUnit1));
    Trace2[k].setY(RoundEven(kBottomRow - value2 * kRowsPerUnit2));
    PointCount = PointCount + 1;
}

}  // namespace h8::chart
