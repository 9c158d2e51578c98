#include "chart/ChartArea.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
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
    const int count = model_.PointCount;
    const bool onePointMore = count >= 2 && count <= TraceModel::kCapacity &&
                              count == drawnCount_ + 1 && model_.Revision() == drawnRevision_ + 1;
    drawnCount_ = count;
    drawnRevision_ = model_.Revision();
    if (!onePointMore) {
        Compose();
        return;
    }
    // The new segment joins the last two points; x grows with the point's
    // number, and a segment covers columns x - 1 .. x of its ends.
    const QPoint a = model_.Trace1[static_cast<std::size_t>(count - 2)];
    const QPoint b = model_.Trace1[static_cast<std::size_t>(count - 1)];
    const QPoint c = model_.Trace2[static_cast<std::size_t>(count - 2)];
    const QPoint d = model_.Trace2[static_cast<std::size_t>(count - 1)];
    ComposeColumns(std::min({a.x(), b.x(), c.x(), d.x()}) - 1,
                   std::max({a.x(), b.x(), c.x(), d.x()}));
}

void ChartArea::Compose() {
    // Clearing the area shows the backing image alone; the traces go over it.
    std::memcpy(screen_.bits(), backing_.constBits(),
                static_cast<std::size_t>(backing_.sizeInBytes()));
    DrawTraces(screen_, model_, drawnCount_);
    update(contentsRect());
}

void ChartArea::ComposeColumns(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, screen_.width() - 1);
    if (first > last) return;
    const int width = last - first + 1;
    const auto offset = static_cast<std::size_t>(first) * sizeof(QRgb);
    const auto bytes = static_cast<std::size_t>(width) * sizeof(QRgb);
    for (int y = 0; y < screen_.height(); ++y) {
        std::memcpy(screen_.scanLine(y) + offset, backing_.constScanLine(y) + offset, bytes);
    }
    // The band as an image of its own over the same pixels.
    QImage band(screen_.scanLine(0) + offset, width, screen_.height(), screen_.bytesPerLine(),
                screen_.format());
    DrawTracesInColumns(band, first, model_, drawnCount_);
    update(QRect(contentsRect().left() + first, contentsRect().top(), width, screen_.height()));
}

void ChartArea::paintEvent(QPaintEvent* event) {
    // The border lies outside the inner region; a repaint within the region
    // (a new segment's columns) would draw none of its pixels.
    if (!contentsRect().contains(event->rect())) QFrame::paintEvent(event);
    QPainter p(this);
    const QRect dirty = event->rect() & contentsRect();
    p.drawImage(dirty.topLeft(), screen_, dirty.translated(-contentsRect().topLeft()));
}

}  // namespace h8::chart
