#pragma once

#include <QPoint>
#include <array>
#include <cstdint>

namespace h8::chart {

// The two traces of the trend chart, in pixels of the drawing area's inner
// region.  QPoint holds two 32-bit ints, so each array is exactly the
// x, y pair layout a polyline call takes and is drawn without a copy.
class TraceModel {
  public:
    static constexpr int kCapacity = 4000;     // whole points the arrays hold
    static constexpr int kSweepPoints = 3601;  // points 0..3600 carry an x

    // x of points 0..3600: k / 5.6 to nearest, halves to even; y 0.
    void PrefillTraces();
    // Stores the y of the next point of both traces and counts it.  After a
    // full sweep the next point starts over from the left edge, as after CLS.
    void PlotPoint(std::int32_t value1, std::int32_t value2);
    // The CLS button: nothing is drawn until the next point.
    void Clear() {
        PointCount = 0;
        ++revision_;
    }

    // Counts the calls that change the traces (PrefillTraces, PlotPoint,
    // Clear), so a drawing can tell that exactly one point came since.
    std::uint64_t Revision() const { return revision_; }

    std::array<QPoint, kCapacity> Trace1{};
    std::array<QPoint, kCapacity> Trace2{};
    int PointCount = 0;

  private:
    std::uint64_t revision_ = 0;
};

}  // namespace h8::chart
