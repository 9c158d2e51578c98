#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <functional>
#include <ostream>

// Readable colours in failure messages.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}

namespace h8::chart::test {

// Grabs go under the test's working folder so they can be looked at.
inline void SaveGrab(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral("chart-grabs"));
    image.save(QStringLiteral("chart-grabs/%1.png").arg(name));
}

inline int CountPixels(const QImage& image, const std::function<bool(QColor)>& pick) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (pick(image.pixelColor(x, y))) ++n;
        }
    }
    return n;
}

}  // namespace h8::chart::test
