// The viewer's redraw of a week's record (2.4 M frames) at 1920 pixels: the
// whole chart as the window paints it (grid, ticks, markers, the set
// temperature, both traces from the pyramids) into an image, at the zooms and
// pans an operator makes.  The week is the one WorkbenchBench writes into
// the temporary folder (written once and kept).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "WeekRecord.h"
#include "viewer/RecordPlot.h"
#include "viewer/RecordSource.h"

namespace {

namespace fs = std::filesystem;
using namespace h8::viewer;

struct Week {
    RecordSource source;
    Week() {
        const fs::path csv = h8::bench::WriteWeek(fs::temp_directory_path() / "h8bench-week").csv;
        source.Open(csv);
    }
    RecordScene Scene() const {
        const auto& r = source.Data();
        return {&r,
                &source.Value1(),
                &source.Value2(),
                {0, r.FrameCount()},
                0,
                r.events.size(),
                h8::workbench::ValueScales{4}};
    }
};

Week& TheWeek() {
    static Week week;
    return week;
}

// Range(0): the share of the week shown, as 1 / that many.
void BM_RedrawAtWidth1920(benchmark::State& state) {
    Week& week = TheWeek();
    const RecordScene scene = week.Scene();
    ViewRange view;
    const SceneExtent e = ExtentOf(scene);
    view.SetExtent(e.time, e.values);
    view.ShowAll();
    const double mid = (e.time.lo + e.time.hi) / 2;
    view.Zoom(1.0 / static_cast<double>(state.range(0)), mid, 0, Axes::Time);
    QImage image(1920, 1000, QImage::Format_RGB32);
    RecordPlot plot;
    int step = 0;
    for (auto _ : state) {
        // A pan each frame, as a drag makes.
        view.Pan(step++ % 2 ? 0.01 : -0.01, 0);
        QPainter p(&image);
        plot.Paint(p, QRectF(0, 0, 1920, 1000), scene, view, {});
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["frames"] = static_cast<double>(week.source.Data().FrameCount());
}
// All of it, a day, an hour, a minute.
BENCHMARK(BM_RedrawAtWidth1920)
    ->Arg(1)
    ->Arg(7)
    ->Arg(7 * 24)
    ->Arg(7 * 24 * 60)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
