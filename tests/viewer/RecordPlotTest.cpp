#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "viewer/Export.h"
#include "viewer/RecordPlot.h"
#include "viewer/Ticks.h"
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

// A record built row by row: frames and events in the order of their times.
struct RowRecord {
    Record record;
    workbench::MinMaxPyramid p1, p2;
    void Frame(std::int64_t ms, int v1) {
        record.frameTimeMs.push_back(ms);
        record.value1.push_back(v1);
        record.value2.push_back(-1000);  // out of sight
    }
    void Event(std::int64_t ms, workbench::EventKind kind, double setC = NAN) {
        workbench::RecordEvent e;
        e.kind = kind;
        e.timeMs = ms;
        e.frameIndex = record.FrameCount();
        e.setTemperature = setC;
        record.events.push_back(e);
    }
    RecordScene Scene() {
        p1.Build(record.value1);
        p2.Build(record.value2);
        return {&record, &p1, &p2, {0, record.FrameCount()}, 0, record.events.size(), {}};
    }
};

bool NearBlack(QRgb p) {
    return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
}

// The whole record's view takes in its events: the start row before the
// first frame (its 開始 marker and label show) and rows after the last.
TEST(RecordPlot, TheWholeViewTakesInEveryEventAndShowsTheStartMarker) {
    RowRecord r;
    r.Event(0, workbench::EventKind::Start);
    r.Event(2'000, workbench::EventKind::Set, 50);
    for (std::int64_t ms = 5'000; ms <= 90'000; ms += 250) r.Frame(ms, 100);
    r.Event(100'000, workbench::EventKind::PortLost);
    const RecordScene scene = r.Scene();
    const SceneExtent e = ExtentOf(scene);
    ASSERT_FALSE(e.empty);
    EXPECT_LE(e.time.lo, 0);
    EXPECT_GE(e.time.hi, 100'000);
    ViewRange view;
    view.SetExtent(e.time, e.values);
    view.ShowAll();
    RecordPlot plot;
    const QImage image = PaintedImage(
        QSize(800, 400), [&](QPainter& p, const QRectF& a) { plot.Paint(p, a, scene, view, {}); });
    const QRectF area = RecordPlot::PlotArea(QRectF(0, 0, 800, 400));
    const PlotMapping m{area.left(),   area.top(),  std::floor(area.width()),
                        area.height(), view.Time(), view.Values()};
    // The marker's dashes inside the plot, clear of its border.
    const int x = static_cast<int>(std::lround(m.X(0)));
    EXPECT_GT(x, area.left() + 1);
    int dashes = 0;
    for (int y = static_cast<int>(area.top()) + 20; y < area.bottom() - 2; ++y)
        dashes += NearBlack(image.pixel(x, y));
    EXPECT_GT(dashes, 20);
}

// The trace breaks at a gap in the frames that a port_lost or start row marks
// or that lasts longer than a few frame intervals; frames as close as usual
// are joined.
TEST(RecordPlot, TheTraceBreaksAtAGapAndJoinsFramesAsCloseAsUsual) {
    struct Case {
        const char* name;
        std::int64_t gapMs;
        std::optional<workbench::EventKind> event;
        bool broken;
    };
    const Case cases[] = {
        {"APauseOfThreeSeconds", 3'000, std::nullopt, true},
        {"PortLostForASecond", 1'000, workbench::EventKind::PortLost, true},
        {"ANewRunHalfASecondOn", 500, workbench::EventKind::Start, true},
        {"TheUsualQuarterSecond", 250, std::nullopt, false},
        {"ASetRowBetween", 500, workbench::EventKind::Set, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowRecord r;
        for (std::int64_t ms = 0; ms <= 10'000; ms += 250) r.Frame(ms, 100);
        const std::int64_t after = 10'000 + c.gapMs;
        if (c.event) r.Event(10'000 + c.gapMs / 2, *c.event, 50);
        for (std::int64_t ms = after; ms <= after + 10'000; ms += 250) r.Frame(ms, 300);
        const RecordScene scene = r.Scene();
        ViewRange view;
        view.SetExtent({0, static_cast<double>(after + 10'000)}, {0, 400});
        view.ZoomTo({9'000, static_cast<double>(after) + 1'000}, {0, 400});
        RecordPlot plot;
        const QImage image = PaintedImage(QSize(900, 400), [&](QPainter& p, const QRectF& a) {
            plot.Paint(p, a, scene, view, {});
        });
        const QRectF area = RecordPlot::PlotArea(QRectF(0, 0, 900, 400));
        const PlotMapping m{area.left(),   area.top(),  std::floor(area.width()),
                            area.height(), view.Time(), view.Values()};
        // Red between the last frame before and the first after.
        int red = 0;
        const int x0 = static_cast<int>(m.X(10'000)) + 3, x1 = static_cast<int>(m.X(after)) - 3;
        for (int x = x0; x < x1; ++x)
            for (int y = static_cast<int>(area.top()); y < area.bottom(); ++y)
                red += QColor(image.pixel(x, y)) == QColor(220, 0, 0);
        EXPECT_EQ(red > 0, !c.broken) << red;
    }
}

// With Value1PerDegree known the value axis is in degrees, at round degrees;
// the raw values stand on a second axis at the right.
TEST(RecordPlot, TheValueAxisIsInDegreesWhenTheScaleIsKnownWithTheRawValuesBeside) {
    const auto ticks = DegreeTicks({0, 800}, 4, 400, 40);
    ASSERT_GE(ticks.size(), 3u);
    for (const Tick& t : ticks) {
        const double degrees = std::stod(t.label);
        EXPECT_DOUBLE_EQ(t.at, degrees * 4) << t.label;
        EXPECT_EQ(std::fmod(degrees, 10), 0) << t.label;
    }
    EXPECT_EQ(ticks.front().label, "0");
    EXPECT_EQ(ticks.back().label, "200");

    const auto rightInk = [](bool known) {
        SpikeRecord r;
        RecordScene scene = r.Scene();
        scene.scales.value1PerDegree = 4;
        scene.degreesKnown = known;
        ViewRange view;
        const SceneExtent e = ExtentOf(scene);
        view.SetExtent(e.time, e.values);
        view.ShowAll();
        RecordPlot plot;
        const QRectF area(0, 0, 800, 400);
        const QImage image = PaintedImage(QSize(800, 400), [&](QPainter& p, const QRectF& a) {
            plot.Paint(p, a, scene, view, {});
        });
        const QRectF inner = RecordPlot::PlotArea(area, known);
        int ink = 0;
        for (int y = static_cast<int>(inner.top()); y < inner.bottom(); ++y)
            for (int x = static_cast<int>(inner.right()) + 3; x < 800; ++x)
                ink += NearBlack(image.pixel(x, y));
        return ink;
    };
    EXPECT_GT(rightInk(true), 50);
    EXPECT_EQ(rightInk(false), 0);
}

// Where the UTC offset changes (summer time) or the clock went back, the
// axis labels each side in its own clock and marks the change.
TEST(RecordTimeAxis, EachSideOfAClockChangeInItsOwnClock) {
    Record r;
    r.format = workbench::RecordFormat::Csv;
    // 2027-03-28T00:59:00Z = 01:59 +01:00; summer time begins at 01:00Z.
    const std::int64_t t0 = 1'806'195'540'000;
    for (int k = 0; k <= 120; ++k) {
        r.frameTimeMs.push_back(t0 + k * 1000);
        r.value1.push_back(1);
        r.value2.push_back(1);
    }
    r.clock = {{0, t0, 0, 3600}, {60, t0 + 60'000, 0, 7200}};
    r.utcOffsetS = 7200;
    const Span span{static_cast<double>(t0), static_cast<double>(t0 + 120'000)};
    const auto ticks = RecordTimeTicks(r, span, 1400, 110);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().label, "01:59:00");
    EXPECT_EQ(ticks.back().label, "03:01:00");
    for (const Tick& t : ticks) {
        if (t.at == static_cast<double>(t0 + 50'000)) {
            EXPECT_EQ(t.label, "01:59:50");
        }
        if (t.at == static_cast<double>(t0 + 60'000)) {
            EXPECT_EQ(t.label, "03:00:00");
        }
    }
    const auto marks = ClockMarks(r, span);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_DOUBLE_EQ(marks[0].at, static_cast<double>(t0 + 60'000));
    EXPECT_NE(marks[0].label.find("+02:00"), std::string::npos) << marks[0].label;
    EXPECT_EQ(RecordTimeText(r, static_cast<double>(t0 + 30'000), false), "01:59:30.000");
    EXPECT_EQ(RecordTimeText(r, static_cast<double>(t0 + 90'000), false), "03:00:30.000");

    // Set back 67 s at the same place: the same offset, the written time back.
    r.clock = {{0, t0, 0, 3600}, {60, t0 + 60'000, 67'000, 3600}};
    const auto back = ClockMarks(r, span);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0].label.find("67"), std::string::npos) << back[0].label;
    EXPECT_EQ(RecordTimeText(r, static_cast<double>(t0 + 90'000), false), "01:59:23.000");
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
