#pragma once

#include <QFrame>
#include <QImage>

#include "chart/TraceModel.h"

namespace h8::chart {

// The drawing area P1: a sunken 2-pixel border around a 637 x 341 pixel
// region that shows the grid from its backing image and, over it, the
// traces as they stood at the last Redraw.
class ChartArea : public QFrame {
    Q_OBJECT
  public:
    ChartArea(TraceModel& model, QWidget* parent = nullptr);

    // Draws the grid into the backing image; called once at start-up.
    void DrawChartFrame();
    // Shows the model's traces as they are now (after PlotPoint).
    void Redraw();

    const QImage& Backing() const { return backing_; }
    // Points per trace that the screen shows; CLS leaves it alone, so the old
    // traces stay until the next frame.
    int DrawnCount() const { return drawnCount_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TraceModel& model_;
    QImage backing_;
    int drawnCount_ = 0;
};

}  // namespace h8::chart
