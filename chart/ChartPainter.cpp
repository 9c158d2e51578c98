#include "chart/ChartPainter.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

#include "chart/UserScale.h"

namespace h8::chart {
namespace {

// A 2-pixel GDI pen is a geometric pen with round ends and joins.
QPen TracePen(const QColor& colour) {
    return QPen(colour, kTracePenPx, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

QImage NewBackingImage(const QColor& background) {
    QImage image(kInnerWidthPx, kInnerHeightPx, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

void DrawGrid(QImage& backing) {
    QPainter p(&backing);
    // A line from (x, 0) to (x, 300) covers every row of the region, and one
    // from (0, y) to (3600, y) every column; whole pixels, so filled spans.
    for (int i = 1; i <= 5; ++i) {
        p.fillRect(UserToPixelX(600.0 * i), 0, 1, UserToPixelY(kScaleHeight), kGridColour);
        p.fillRect(0, UserToPixelY(50.0 * i), UserToPixelX(kScaleWidth), 1, kGridColour);
    }
}

void DrawTraces(QPainter& painter, const TraceModel& model, int count) {
    count = std::min(count, TraceModel::kCapacity);
    if (count < 2) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(TracePen(kTrace1Colour));
    painter.drawPolyline(model.Trace1.data(), count);
    painter.setPen(TracePen(kTrace2Colour));
    painter.drawPolyline(model.Trace2.data(), count);
}

}  // namespace h8::chart
