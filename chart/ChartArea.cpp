#include "chart/ChartArea.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

#include "chart/ChartPainter.h"
#include "chart/UserScale.h"

namespace h8::chart {

ChartArea::ChartArea(TraceModel& model, QWidget* parent) : QFrame(parent), model_(model) {
    setObjectName(QStringLiteral("P1"));
    // The area keeps the toolkit's own colours, not those of the window
    // around it.  Every role is marked as set: a role left unset would take
    // the colour the parent window propagates (its light cyan background).
    QPalette own = QApplication::palette(this);
    own.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(own);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderPx);
    setFixedSize(kAreaWidthPx, kAreaHeightPx);
    // The frame and the composed image cover every pixel, so the window
    // behind need not be painted first on every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    backing_ = NewBackingImage(palette().color(QPalette::Window));
    screen_ = QImage(backing_.size(), backing_.format());
    Compose();
}

void ChartArea::DrawChartFrame() {
    DrawGrid(backing_);
    Compose();
}

void ChartArea::Redraw() {
    drawnCount_ = model_.PointCount;
    Compose();
}

void ChartArea::Compose() {
    // Clearing the area shows the backing image alone; the traces go over it.
    std::memcpy(screen_.bits(), backing_.constBits(),
                static_cast<std::size_t>(backing_.sizeInBytes()));
    DrawTraces(screen_, model_, drawnCount_);
    update(contentsRect());
}

void ChartArea::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect dirty = event->rect() & contentsRect();
    p.drawImage(dirty.topLeft(), screen_, dirty.translated(-contentsRect().topLeft()));
}

}  // namespace h8::chart
