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

OverlayLayout LayOutOverlay(const QRectF& area, const std::vector<OverlayEntry>& entries,
                            const QFontMetricsF& fm, const std::vector<OverlayCurve>& curves) {
    OverlayLayout out;
    out.plot = RecordPlot::PlotArea(area);
    // The legend's items left to right above the plot, a new row where the
    // width ends.
    const double left = out.plot.left(), right = area.right() - 4;
    double x = left, y = area.top() + 4;
    const auto item = [&](const QString& label) {
        const double w = 30 + fm.horizontalAdvance(label);
        if (x > left && x + w > right) {
            x = left;
            y += fm.height();
        }
        out.legend.emplace_back(x, y, std::min(w, right - x), fm.height());
        x += w + 12;
    };
    for (const auto& e : entries) item(e.label);
    for (const auto& c : curves) item(c.label);
    if (!out.legend.empty()) out.plot.setTop(std::max(out.plot.top(), y + fm.height() + 4));
    return out;
}

void PaintOverlay(QPainter& p, const QRectF& area, const std::vector<OverlayEntry>& entries,
                  const ViewRange& view, const std::vector<OverlayCurve>& curves, bool share) {
    p.fillRect(area, Qt::white);
    const QFontMetricsF fm(p.font());
    const OverlayLayout layout = LayOutOverlay(area, entries, fm, curves);
    const QRectF plot = layout.plot;
    if (plot.width() < 4 || plot.height() < 4) return;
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
    const QString vaxis = share ? QStringLiteral("ステップの大きさに対する割合")
                                : QStringLiteral("開始からの温度変化 [℃]");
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

    // The legend above the plot, clear of the traces: the steps, then the curves.
    const auto legend = [&](const QRectF& box, const QPen& pen, const QString& label) {
        const double y = box.top() + fm.ascent();
        p.setPen(pen);
        p.drawLine(QPointF(box.left() + 2, y - fm.ascent() / 3),
                   QPointF(box.left() + 20, y - fm.ascent() / 3));
        p.setPen(Qt::black);
        p.drawText(QPointF(box.left() + 24, y), label);
    };
    for (std::size_t n = 0; n < entries.size(); ++n)
        legend(layout.legend[n], QPen(OverlayColor(n), 2), entries[n].label);
    for (std::size_t n = 0; n < curves.size(); ++n)
        legend(layout.legend[entries.size() + n], QPen(curves[n].color, 2, curves[n].style),
               curves[n].label);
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
    Show();
}

void OverlayChart::SetShare(bool on) {
    share_ = on;
    Show();
}

void OverlayChart::Show() {
    shown_ = entries_;
    shownCurves_ = curves_;
    if (share_) {
        for (auto& e : shown_) e.step = ShareOfStep(e.step);
        for (auto& c : shownCurves_) c.step = ShareOfStep(c.step);
    }
    const SceneExtent e = OverlayExtent(shown_, shownCurves_);
    view_ = ViewRange();
    if (share_) view_.SetMinValueWidth(0.01);
    view_.SetExtent(e.time, e.values);
    view_.ShowAll();
    view_.FitValues(e.values);
    update();
}

void OverlayChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (view_.AutoValues()) view_.FitValues(OverlayExtent(shown_, shownCurves_).values);
    PaintOverlay(p, QRectF(rect()), shown_, view_, shownCurves_, share_);
}

void OverlayChart::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    const QRectF plot =
        LayOutOverlay(QRectF(rect()), shown_, QFontMetricsF(font()), shownCurves_).plot;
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
