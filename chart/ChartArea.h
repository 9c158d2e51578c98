#pragma once

#include <QFrame>
#include <QImage>
#include <cstdint>

#include "chart/TraceModel.h"

namespace h8::chart {

// The drawing area P1: a sunken 2-pixel border around a 637 x 341 pixel
// region.  The region shows the grid from the backing image and, over it,
// the traces as they stood at the last Redraw; the picture is kept, so a
// repaint shows it again.
class ChartArea : public QFrame {
    Q_OBJECT
  public:
    ChartArea(TraceModel& model, QWidget* parent = nullptr);

    // Draws the grid into the backing image; called once at start-up.
    void DrawChartFrame();
    // Shows the model's traces over the grid (after PlotPoint).  When the
    // model has exactly one point more than the picture, only the columns
    // its segment reaches are drawn anew and sent to the screen; the
    // picture comes out the same as drawn whole.
    void Redraw();

    const QImage& Backing() const { return backing_; }
    // What the inner region shows.
    const QImage& Screen() const { return screen_; }
    // Points per trace on the screen; CLS leaves it alone, so the old traces
    // stay until the next frame.
    int DrawnCount() const { return drawnCount_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Compose();
    // Columns first..last of the inner region drawn anew and repainted.
    void ComposeColumns(int first, int last);

    TraceModel& model_;
    QImage backing_;
    QImage screen_;
    int drawnCount_ = 0;
    std::uint64_t drawnRevision_ = 0;  // of the model at the last Redraw
};

}  // namespace h8::chart
