#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QWidget>
#include <vector>

#include "viewer/Measure.h"
#include "viewer/RecordPlot.h"
#include "viewer/ViewRange.h"

namespace h8::viewer {

// Steps laid over each other, each from its own 設定: time since the step
// against the temperature's change since then, the set temperature's change
// as a dashed line in the same colour.
struct OverlayEntry {
    AlignedStep step;
    QString label;  // the step's time and gains
};

// A curve over the steps: the model's fit, a prediction.  Drawn in its own
// colour and line, without a set temperature line.
struct OverlayCurve {
    AlignedStep step;
    QString label;
    QColor color;
    Qt::PenStyle style = Qt::DashLine;
};

// The extent of the entries: from the step to the longest one's end, the
// changes of all of them with 0 and each set change (and the curves').
SceneExtent OverlayExtent(const std::vector<OverlayEntry>& entries,
                          const std::vector<OverlayCurve>& curves = {});

// Where the overlay's parts go in `area`: the legend's lines above the plot,
// clear of the traces, as many rows of them as the labels need.
struct OverlayLayout {
    QRectF plot;
    std::vector<QRectF> legend;  // one per entry, then one per curve
};
OverlayLayout LayOutOverlay(const QRectF& area, const std::vector<OverlayEntry>& entries,
                            const QFontMetricsF& fm, const std::vector<OverlayCurve>& curves = {});

// Paints the overlay into any device; `view` gets the extent when showing all.
// `share`: the entries and curves are shares of their steps' sizes (ShareOfStep).
void PaintOverlay(QPainter& painter, const QRectF& area, const std::vector<OverlayEntry>& entries,
                  const ViewRange& view, const std::vector<OverlayCurve>& curves = {},
                  bool share = false);

// The colour of the n-th entry, told apart also in grey prints.
QColor OverlayColor(std::size_t n);

// The overlay on screen: wheel zooms time (Shift: values), Home shows all.
class OverlayChart : public QWidget {
    Q_OBJECT
  public:
    explicit OverlayChart(QWidget* parent = nullptr);
    void SetEntries(std::vector<OverlayEntry> entries);
    const std::vector<OverlayEntry>& Entries() const { return entries_; }
    // The entries and the curves over them together, the view fitted anew.
    void SetEntries(std::vector<OverlayEntry> entries, std::vector<OverlayCurve> curves);
    const std::vector<OverlayCurve>& Curves() const { return curves_; }
    // Each step (and curve) as a share of its own size, or as degrees since
    // its start.
    void SetShare(bool on);
    // The entries as drawn (shares when SetShare is on).
    const std::vector<OverlayEntry>& Shown() const { return shown_; }
    ViewRange& View() { return view_; }
    void Render(QPainter& painter, const QRectF& area) {
        PaintOverlay(painter, area, shown_, view_, shownCurves_, share_);
    }
    QSize sizeHint() const override { return {640, 320}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Show();

    std::vector<OverlayEntry> entries_, shown_;
    std::vector<OverlayCurve> curves_, shownCurves_;
    bool share_ = false;
    ViewRange view_;
};

}  // namespace h8::viewer
