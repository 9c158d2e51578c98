#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "viewer/Export.h"
#include "viewer/RecordPlot.h"
#include "workbench/MinMaxPyramid.h"

namespace h8::viewer {
namespace {

using workbench::Record;

// A long flat record with one narrow spike in each value: whatever the
// width, each spike reaches its height in the picture.
struct SpikeRecord {
    Record record;
    workbench::MinMaxPyramid p1, p2;
    static constexpr std::size_t kRows = 1'000'000;
    static constexpr std::size_t kSpike1 = 123'457, kSpike2 = 876'543;

    SpikeRecord() {
        record.frameTimeMs.resize(kRows);
        record.value1.assign(kRows, 200);
        record.value2.assign(kRows, 100);
        for (std::size_t k = 0; k < kRows; ++k) {
            record.frameTimeMs[k] = 250 * static_cast<std::int64_t>(k);
        }
        record.value1[kSpike1] = 900;
        record.value2[kSpike2] = 800;
        p1.Build(record.value1);
        p2.Build(record.value2);
    }
    RecordScene Scene() const {
        return {&record, &p1, &p2, {0, kRows}, 0, 0, workbench::ValueScales{}};
    }
};

// The topmost row where a pixel of the colour shows in columns [x0, x1).
int TopmostRow(const QImage& image, QColor colour, int x0, int x1) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
            if (QColor(image.pixel(x, y)) == colour) return y;
        }
    }
    return -1;
}

TEST(RecordPlot, EveryPeakReachesItsHeightAtAnyWidth) {
    const SpikeRecord r;
    for (const int width : {300, 777, 1920}) {
        ViewRange view;
        const RecordScene scene = r.Scene();
        const SceneExtent e = ExtentOf(scene);
        view.SetExtent(e.time, e.values);
        view.ShowAll();
        RecordPlot plot;
        const QImage image = PaintedImage(QSize(width, 400), [&](QPainter& p, const QRectF& a) {
            plot.Paint(p, a, scene, view, {});
        });
        const QRectF area = RecordPlot::PlotArea(QRectF(0, 0, width, 400));
        const PlotMapping m{area.left(),   area.top(),  std::floor(area.width()),
                            area.height(), view.Time(), view.Values()};
        const int x1 = static_cast<int>(m.X(r.record.frameTimeMs[SpikeRecord::kSpike1]));
        const int x2 = static_cast<int>(m.X(r.record.frameTimeMs[SpikeRecord::kSpike2]));
        EXPECT_NEAR(TopmostRow(image, QColor(220, 0, 0), x1 - 2, x1 + 3), m.Y(900), 1.5) << width;
        EXPECT_NEAR(TopmostRow(image, QColor(0, 0, 220), x2 - 2, x2 + 3), m.Y(800), 1.5) << width;
        // Away from its spike value 1 lies at its flat value.
        EXPECT_NEAR(TopmostRow(image, QColor(220, 0, 0), x2 - 2, x2 + 3), m.Y(200), 1.5) << width;
    }
}

TEST(RecordPlot, AutoValuesFollowTheVisibleFramesAndTheSetTemperatureInForce) {
    SpikeRecord r;
    workbench::RecordEvent set;
    set.kind = workbench::EventKind::Set;
    set.timeMs = 1000;
    set.setTemperature = 75;  // x4 = 300 in value 1's units
    r.record.events.push_back(set);
    RecordScene scene = r.Scene();
    scene.endEvent = 1;
    scene.scales.value1PerDegree = 4;
    RecordPlot plot;
    // Far from both spikes: the flat lines and the set temperature set earlier.
    const auto shown = plot.ShownValues(scene, {400'000.0 * 250, 500'000.0 * 250}, 500);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->lo, 100);
    EXPECT_EQ(shown->hi, 300);
    // Over the spike of value 1.
    const auto spike = plot.ShownValues(scene, {100'000.0 * 250, 200'000.0 * 250}, 500);
    ASSERT_TRUE(spike);
    EXPECT_EQ(spike->hi, 900);
    // A view with no frame in it has nothing to fit.
    EXPECT_FALSE(plot.ShownValues(scene, {1e12, 2e12}, 500));
}

// Frames 250 ms apart that step from 200 to 800 between frames 19 and 20:
// joined, a slanted line crosses the columns between them; after a
// port_closed or a port_lost the two sides stay apart, and only there.
TEST(RecordPlot, NoLineAcrossAnInterruptionOfTheLine) {
    constexpr std::size_t kRows = 40, kStep = 20;
    for (const auto kind : {workbench::EventKind::PortClosed, workbench::EventKind::PortLost,
                            workbench::EventKind::PortOpened}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Record record;
        for (std::size_t k = 0; k < kRows; ++k) {
            record.frameTimeMs.push_back(250 * static_cast<std::int64_t>(k));
            record.value1.push_back(k < kStep ? 200 : 800);
            record.value2.push_back(100);
        }
        workbench::RecordEvent e;
        e.kind = kind;
        e.timeMs = 250 * (kStep - 1) + 100;
        e.frameIndex = kStep;
        record.events.push_back(e);
        workbench::MinMaxPyramid p1, p2;
        p1.Build(record.value1);
        p2.Build(record.value2);
        const RecordScene scene{&record, &p1, &p2, {0, kRows}, 0, 1, workbench::ValueScales{}};
        ViewRange view;
        const SceneExtent extent = ExtentOf(scene);
        view.SetExtent(extent.time, extent.values);
        view.ShowAll();
        RecordPlot plot;
        const QImage image = PaintedImage(QSize(800, 400), [&](QPainter& p, const QRectF& a) {
            plot.Paint(p, a, scene, view, {});
        });
        const QRectF area = RecordPlot::PlotArea(QRectF(0, 0, 800, 400));
        const PlotMapping m{area.left(),   area.top(),  std::floor(area.width()),
                            area.height(), view.Time(), view.Values()};
        const int before = static_cast<int>(m.X(record.frameTimeMs[kStep - 1]));
        const int after = static_cast<int>(m.X(record.frameTimeMs[kStep]));
        ASSERT_GT(after - before, 8);
        // Red between the two frames, away from the levels themselves.
        int crossing = 0;
        for (int x = before + 3; x <= after - 3; ++x) {
            for (int y = static_cast<int>(m.Y(700)); y <= static_cast<int>(m.Y(300)); ++y) {
                if (QColor(image.pixel(x, y)) == QColor(220, 0, 0)) ++crossing;
            }
        }
        if (workbench::InterruptsLine(kind)) {
            EXPECT_EQ(crossing, 0) << "no line across the interruption";
        } else {
            EXPECT_GT(crossing, 0) << "joined as any two frames";
        }
        // Both sides are drawn.
        EXPECT_NEAR(TopmostRow(image, QColor(220, 0, 0), before - 20, before - 2), m.Y(200), 1.5);
        EXPECT_NEAR(TopmostRow(image, QColor(220, 0, 0), after + 2, after + 20), m.Y(800), 1.5);
    }
}

}  // namespace
}  // namespace h8::viewer
