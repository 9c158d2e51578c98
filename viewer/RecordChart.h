#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

#include "viewer/Measure.h"
#include "viewer/RecordPlot.h"
#include "viewer/ViewRange.h"

namespace h8::viewer {

// The record chart on screen: shows RecordPlot and turns the pointer and the
// keys into the view's zoom and pan and the two chosen points.
//   wheel: time; Shift+wheel: values; Ctrl+wheel: both; over an axis: that axis
//   left drag: zoom to the box (Shift: time only); left click: point A, then B
//   right or middle drag, arrow keys: pan; +/-: zoom; Home: all; Esc: no points
class RecordChart : public QWidget {
    Q_OBJECT
  public:
    explicit RecordChart(QWidget* parent = nullptr);

    // A new scene (another run or file): the view shows all of it.
    void SetScene(const RecordScene& scene);
    // The same scene, grown: the view follows its end if it showed it.
    void SceneGrew(const RecordScene& scene);
    const RecordScene& Scene() const { return scene_; }
    // The grown scenes that painted nothing new and so were not painted.
    std::size_t PaintsSkipped() const { return paintsSkipped_; }

    ViewRange& View() { return view_; }
    const ChartMarks& Marks() const { return marks_; }
    void SetMarks(std::optional<std::size_t> a, std::optional<std::size_t> b);

    void ShowAll();
    // Paints the chart as it stands into any device (PNG, SVG).
    void Render(QPainter& painter, const QRectF& area);

    QSize sizeHint() const override { return {960, 480}; }

  Q_SIGNALS:
    void CursorRead(std::optional<h8::viewer::Reading> reading);
    void MarksChanged();
    void ViewChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    PlotMapping Mapping() const;
    void Changed();
    // Says what lies at pixel column x (CursorRead).
    void ReadCursor(double x);

    RecordScene scene_;
    workbench::Record empty_;
    workbench::MinMaxPyramid emptyPyramid_;
    ViewRange view_;
    RecordPlot plot_;
    ChartMarks marks_;
    enum class Drag { None, Box, TimeBox, Pan } drag_ = Drag::None;
    QPoint pressAt_, dragAt_;
    ViewRange pressView_;
    std::size_t paintsSkipped_ = 0;
};

}  // namespace h8::viewer
