// Cost of one frame of the trend chart: storing the point and repainting
// the inner region with both traces whole.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>

#include "chart/ChartArea.h"
#include "chart/TraceModel.h"

namespace {

using h8::chart::TraceModel;

enum Shape { kSmooth = 0, kJagged = 1 };

// A slow wave with a little noise, or every point jumping across the region.
void Fill(TraceModel& model, int points, int shape) {
    model.PrefillTraces();
    unsigned noise = 12345;
    for (int k = 0; k < points; ++k) {
        noise = noise * 1103515245u + 12345u;
        const int jitter = static_cast<int>((noise >> 16) % 21) - 10;
        if (shape == kJagged) {
            model.PlotPoint(k % 2 ? 1230 : 0, k % 2 ? 0 : 745);
        } else {
            model.PlotPoint(600 + static_cast<int>(400 * std::sin(k / 200.0)) + jitter,
                            350 + static_cast<int>(250 * std::cos(k / 150.0)) - jitter);
        }
    }
}

// A chart of `points` points of `shape` with its frame drawn, the points at
// N - 1 kept to put back, and an offscreen image to paint it into as a
// window repaint would.
struct DrawnChart {
    DrawnChart(int pointCount, int shape) : points(pointCount) {
        Fill(model, points, shape);
        last1 = model.Trace1[static_cast<std::size_t>(points - 1)];
        last2 = model.Trace2[static_cast<std::size_t>(points - 1)];
        area = std::make_unique<h8::chart::ChartArea>(model, nullptr);
        area->DrawChartFrame();
        screen = QImage(area->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // PlotPoint with the count at N - 1, the point then put back as it was,
    // so that the picture stays the same from one round to the next.
    void PlotLastPoint() {
        model.PlotPoint(0, 0);
        model.Trace1[static_cast<std::size_t>(points - 1)] = last1;
        model.Trace2[static_cast<std::size_t>(points - 1)] = last2;
    }

    int points;
    TraceModel model;
    QPoint last1, last2;
    std::unique_ptr<h8::chart::ChartArea> area;
    QImage screen;
};

// The store of one point alone.
void BM_PlotPoint(benchmark::State& state) {
    TraceModel model;
    model.PrefillTraces();
    std::int32_t v = 0;
    for (auto _ : state) {
        model.PlotPoint(v, 65535 - v);
        v = (v + 7) & 0xFFFF;
        benchmark::DoNotOptimize(model.PointCount);
    }
}
BENCHMARK(BM_PlotPoint);

// One frame at N points: PlotPoint stores point N - 1, Redraw draws both
// traces whole over the grid, and the area is painted into an offscreen
// image as a window repaint would.
void BM_PlotPointAndRepaint(benchmark::State& state) {
    DrawnChart c(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        c.model.PointCount = c.points - 1;
        c.PlotLastPoint();
        c.area->Redraw();
        c.area->render(&c.screen);
        benchmark::DoNotOptimize(c.screen.constBits());
    }
    state.SetLabel(state.range(1) == kJagged ? "jagged" : "smooth");
}
BENCHMARK(BM_PlotPointAndRepaint)
    ->ArgsProduct({{2, 600, 3601}, {kSmooth, kJagged}})
    ->Unit(benchmark::kMicrosecond);

// One frame as the monitor has it: one point more than drawn, so Redraw
// draws the new segment's columns alone and only they are painted.
void BM_NewPointColumns(benchmark::State& state) {
    DrawnChart c(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // What the repaint covers: columns x - 1 .. x of the segment's ends.
    const QRect inner = c.area->contentsRect();
    const auto before = static_cast<std::size_t>(c.points - 2);
    const int first = std::min(c.model.Trace1[before].x(), c.model.Trace2[before].x()) - 1;
    const int last = std::max(c.last1.x(), c.last2.x());
    const QRect band =
        QRect(inner.left() + first, inner.top(), last - first + 1, inner.height()) & inner;
    for (auto _ : state) {
        state.PauseTiming();
        // Back to one point less, drawn whole.
        c.model.PointCount = c.points - 2;
        c.model.PlotPoint(0, 0);
        c.area->Redraw();
        state.ResumeTiming();
        c.PlotLastPoint();
        c.area->Redraw();
        c.area->render(&c.screen, band.topLeft(), QRegion(band));
        benchmark::DoNotOptimize(c.screen.constBits());
    }
    state.SetLabel(state.range(1) == kJagged ? "jagged" : "smooth");
}
// 3500: near the right edge with the chart almost full (3601's segment lies
// past the last column, so nothing would be painted).
BENCHMARK(BM_NewPointColumns)
    ->ArgsProduct({{600, 3500}, {kSmooth, kJagged}})
    ->Unit(benchmark::kMicrosecond);

// A repaint with no new point (the window uncovered).
void BM_RepaintOnly(benchmark::State& state) {
    DrawnChart c(static_cast<int>(state.range(0)), kSmooth);
    c.area->Redraw();
    for (auto _ : state) {
        c.area->render(&c.screen);
        benchmark::DoNotOptimize(c.screen.constBits());
    }
}
BENCHMARK(BM_RepaintOnly)->Arg(3601)->Unit(benchmark::kMicrosecond);

}  // namespace

// Widgets need an application; the offscreen platform needs no display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
