#include "chart/ChartArea.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include "chart/ChartPainter.h"
#include "chart/UserScale.h"

namespace h8::chart {

ChartArea::ChartArea(TraceModel& model, QWidget* parent) : QFrame(parent), model_(model) {
    setObjectName(QStringLiteral("P1"));
    // The area keeps the toolkit's own colours, not those of the window
    // around it.
    setPalette(QApplication::palette(this));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderPx);
    setFixedSize(kAreaWidthPx, kAreaHeightPx);
    backing_ = NewBackingImage(palette().color(QPalette::Window));
}

void ChartArea::DrawChartFrame() {
    DrawGrid(backing_);
    update();
}

void ChartArea::Redraw() {
    drawnCount_ = model_.PointCount;
    update();
}

void ChartArea::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QRect inner = contentsRect();
    QPainter p(this);
    p.setClipRect(inner);
    p.drawImage(inner.topLeft(), backing_);
    p.translate(inner.topLeft());
    DrawTraces(p, model_, drawnCount_);
}

}  // namespace h8::chart
