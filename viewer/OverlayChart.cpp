#include "viewer/OverlayChart.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "viewer/RecordPlot.h"
#include "viewer/Ticks.h"

namespace h8::viewer {

QColor OverlayColor(std::size_t n) {
    static const QColor colors[] = {{220, 0, 0},   {0, 0, 220},   {0, 150, 0},
                                    {200, 120, 0}, {150, 0, 170}, {0, 150, 160}};
    return colors[n % std::size(colors)];
}

SceneExtent OverlayExtent(const std::vector<OverlayEntry>& entries,
                          const std::vector<OverlayCurve>& curves) {
    SceneExtent out;
    out.time = {0, 1};
    out.values = {0, 0};
    const auto take = [&](const AlignedStep& step) {
        if (step.timeS.empty()) return;
        out.empty = false;
        out.time.hi = std::max(out.time.hi, step.timeS.back());
        const auto [lo, hi] = std::minmax_element(step.value.begin(), step.value.end());
        out.values.lo = std::min({out.values.lo, *lo, step.setChange});
        out.values.hi = std::max({out.values.hi, *hi, step.setChange});
    };
    for (const auto& e : entries) take(e.step);
    for (const auto& c : curves) take(c.step);
    return out;
}

void PaintOverlay(QPainter& p, const QRectF& area, const std::vector<OverlayEntry>& entries,
                  const ViewRange& view, const std::vector<OverlayCurve>& curves) {
    p.fillRect(area, Qt::white);
    const QRectF plot = RecordPlot::PlotArea(area).adjusted(0, 0, 0, 0);
    if (plot.width() < 4 || plot.height() < 4) return;
    const QFontMetricsF fm(p.font());
    const auto columns = static_cast<std::size_t>(std::floor(plot.width()));
    const PlotMapping m{plot.left(),   plot.top(),  static_cast<double>(columns),
                        plot.height(), view.Time(), view.Values()};
    const auto vt = NumberTicks(m.values, plot.height(), 40);
    const auto tt = NumberTicks(m.time, plot.width(), 80);
    p.setPen(QPen(QColor(222, 222, 222), 0));
    for (const auto& t : vt)
        p.drawLine(QPointF(plot.left(), m.Y(t.at)), QPointF(plot.right(), m.Y(t.at)));
    for (const auto& t : tt)
        p.drawLine(QPointF(m.X(t.at), plot.top()), QPointF(m.X(t.at), plot.bottom()));
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(plot);
    for (const auto& t : vt) {
        p.drawText(QRectF(area.left(), m.Y(t.at) - fm.height() / 2, plot.left() - area.left() - 6,
                          fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(t.label));
    }
    for (const auto& t : tt) {
        const QString text = QString::fromStdString(t.label);
        p.drawText(
            QPointF(m.X(t.at) - fm.horizontalAdvance(text) / 2, plot.bottom() + fm.ascent() + 4),
            text);
    }
    const QString axis = QStringLiteral("設定からの時間 [s]");
    p.drawText(
        QPointF(plot.right() - fm.horizontalAdvance(axis), plot.bottom() + 2 * fm.height() + 4),
        axis);
    p.save();
    p.translate(area.left() + fm.ascent(), plot.center().y());
    p.rotate(-90);
    const QString vaxis = QStringLiteral("開始からの温度変化");
    p.drawText(QPointF(-fm.horizontalAdvance(vaxis) / 2, 0), vaxis);
    p.restore();

    p.save();
    p.setClipRect(plot);
    const auto line = [&](const AlignedStep& step) {
        QPolygonF out;
        const auto cols = AlignedColumns(step, m.time.lo, m.time.hi, columns);
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (!cols[k].valid) continue;
            const double x = m.left + static_cast<double>(k) + 0.5;
            out << QPointF(x, m.Y(cols[k].lo));
            if (cols[k].hi != cols[k].lo) out << QPointF(x, m.Y(cols[k].hi));
        }
        return out;
    };
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const auto& e = entries[n];
        const QColor c = OverlayColor(n);
        p.setPen(QPen(c, 1, Qt::DashLine));
        p.drawLine(QPointF(m.X(0), m.Y(e.step.setChange)),
                   QPointF(plot.right(), m.Y(e.step.setChange)));
        p.setPen(QPen(c, 1.5));
        p.drawPolyline(line(e.step));
    }
    for (const auto& c : curves) {
        p.setPen(QPen(c.color, 1.5, c.style));
        p.drawPolyline(line(c.step));
    }
    p.setPen(QPen(Qt::black, 0, Qt::DotLine));
    p.drawLine(QPointF(m.X(0), plot.top()), QPointF(m.X(0), plot.bottom()));
    p.restore();

    // The legend, one line per step at the top left inside the plot.
    double y = plot.top() + fm.height();
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const double w = fm.horizontalAdvance(entries[n].label);
        p.fillRect(QRectF(plot.left() + 4, y - fm.ascent(), w + 30, fm.height()),
                   QColor(255, 255, 255, 220));
        p.setPen(QPen(OverlayColor(n), 2));
        p.drawLine(QPointF(plot.left() + 6, y - fm.ascent() / 3),
                   QPointF(plot.left() + 24, y - fm.ascent() / 3));
        p.setPen(Qt::black);
        p.drawText(QPointF(plot.left() + 28, y), entries[n].label);
        y += fm.height();
    }
    for (const auto& c : curves) {
        const double w = fm.horizontalAdvance(c.label);
        p.fillRect(QRectF(plot.left() + 4, y - fm.ascent(), w + 30, fm.height()),
                   QColor(255, 255, 255, 220));
        p.setPen(QPen(c.color, 2, c.style));
        p.drawLine(QPointF(plot.left() + 6, y - fm.ascent() / 3),
                   QPointF(plot.left() + 24, y - fm.ascent() / 3));
        p.setPen(Qt::black);
        p.drawText(QPointF(plot.left() + 28, y), c.label);
        y += fm.height();
    }
    if (entries.empty()) {
        p.setPen(Qt::darkGray);
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("重ねるステップを表から選んでください"));
    }
}

OverlayChart::OverlayChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("overlayChart"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
}

void OverlayChart::SetEntries(std::vector<OverlayEntry> entries) {
    SetEntries(std::move(entries), {});
}

void OverlayChart::SetEntries(std::vector<OverlayEntry> entries, std::vector<OverlayCurve> curves) {
    entries_ = std::move(entries);
    curves_ = std::move(curves);
    const SceneExtent e = OverlayExtent(entries_, curves_);
    view_ = ViewRange();
    view_.SetExtent(e.time, e.values);
    view_.ShowAll();
    view_.FitValues(e.values);
    update();
}

void OverlayChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (view_.AutoValues()) view_.FitValues(OverlayExtent(entries_, curves_).values);
    PaintOverlay(p, QRectF(rect()), entries_, view_, curves_);
}

void OverlayChart::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    const QRectF plot = RecordPlot::PlotArea(QRectF(rect()));
    const PlotMapping m{plot.left(),   plot.top(),   plot.width(),
                        plot.height(), view_.Time(), view_.Values()};
    const QPointF at = event->position();
    const Axes axes = (event->modifiers() & Qt::ShiftModifier) ? Axes::Value : Axes::Time;
    view_.Zoom(std::pow(0.8, notches), m.TimeAt(at.x()), m.ValueAt(at.y()), axes);
    update();
}

void OverlayChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        view_.ShowAll();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace h8::viewer
