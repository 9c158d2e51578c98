#include <QPainter>
#include <QSvgGenerator>

#include "viewer/Export.h"

namespace h8::viewer {

bool SvgAvailable() {
    return true;
}

bool WriteSvg(const QString& path, QSize size, const QString& title, const PaintFunction& paint) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    QPainter p;
    if (!p.begin(&svg)) return false;
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return p.end();
}

}  // namespace h8::viewer
