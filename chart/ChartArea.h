#pragma once

#include <QFrame>
#include <QImage>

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
    // Draws the model's traces anew over the grid (after PlotPoint).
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

    TraceModel& model_;
    QImage backing_;
    QImage screen_;
    int drawnCount_ = 0;
};

}  // namespace h8::chart
