// Cost of one frame in the monitor's window, as the monitoring cycle pays
// for it: Text1(9) takes the frame's text, the chart its point, and the
// window repaints what changed.  The chart is near full (3500 points), the
// window shown; under a display (QT_QPA_PLATFORM=xcb) the repaint reaches
// the X server as on a desktop, else the offscreen platform stands in.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <array>
#include <cmath>
#include <cstdint>

#include "app/MainWindow.h"
#include "chart/ChartArea.h"
#include "protocol/MonitorFrame.h"

namespace {

using h8::app::MainWindow;

class NoEvents final : public h8::app::MainWindowEvents {
  public:
    void OnCloseRequest() override {}
    void OnEndClicked() override {}
    void OnSetClicked() override {}
    void OnClsClicked() override {}
    void OnCommSettingsMenu() override {}
};

// A controller's slow wave with a changing status byte: every frame's text
// differs from the last.
std::array<std::uint8_t, h8::protocol::kMonitorFrameSize> FrameBytes(int k) {
    const int v1 = 600 + static_cast<int>(400 * std::sin(k / 200.0));
    const int v2 = 350 + static_cast<int>(250 * std::cos(k / 150.0));
    return {static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(v1 >> 8),
            static_cast<std::uint8_t>(v1 & 0xFF), static_cast<std::uint8_t>(v2 >> 8),
            static_cast<std::uint8_t>(v2 & 0xFF)};
}

struct ShownWindow {
    explicit ShownWindow(int points) {
        window.show();
        window.DrawChartFrame();
        window.Traces().PrefillTraces();
        for (int k = 0; k < points; ++k) Frame(k);
        QApplication::processEvents();
    }

    // What the monitoring cycle does with frame k, then the repaint.
    void Frame(int k) {
        const auto bytes = FrameBytes(k);
        const auto frame = h8::protocol::ReadMonitorFrame(bytes);
        window.ShowFrameText(h8::protocol::FrameText(frame));
        window.PlotPoint(frame.value1, frame.value2);
    }

    NoEvents events;
    MainWindow window{events};
};

// The whole frame: text, point, repaint, with one point more each round as
// the monitor has it.  Near the right edge the count goes back (untimed) by
// 500 points, so that every round draws a new segment of a full chart.
void BM_WindowFrame(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    ShownWindow w(points);
    int k = points;
    for (auto _ : state) {
        if (w.window.Traces().PointCount >= points + 90) {
            state.PauseTiming();
            w.window.Traces().PointCount = points - 410;
            state.ResumeTiming();
        }
        w.Frame(k++);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowFrame)->Arg(3500)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Text1(9) alone: the new text and its repaint.
void BM_MonitorBoxText(benchmark::State& state) {
    ShownWindow w(2);
    int k = 0;
    for (auto _ : state) {
        const auto bytes = FrameBytes(k++);
        w.window.ShowFrameText(h8::protocol::FrameText(h8::protocol::ReadMonitorFrame(bytes)));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_MonitorBoxText)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
