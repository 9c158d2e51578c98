#include "chart/ChartPainter.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "chart/UserScale.h"

namespace h8::chart {
namespace {

class Pen2px {
  public:
    Pen2px(QImage& target, QRgb colour)
        : bits_(reinterpret_cast<QRgb*>(target.bits())),
          stride_(target.bytesPerLine() / static_cast<int>(sizeof(QRgb))),
          width_(target.width()),
          height_(target.height()),
          colour_(colour) {}

    void Segment(QPoint a, QPoint b) const {
        const std::int64_t dx = std::abs(std::int64_t{b.x()} - a.x());
        const std::int64_t dy = std::abs(std::int64_t{b.y()} - a.y());
        if (dx >= dy) {
            Walk(a.x(), a.y(), b.x(), b.y(), width_, height_, false);
        } else {
            Walk(a.y(), a.x(), b.y(), b.x(), height_, width_, true);
        }
    }

  private:
    // Steps along the longer axis from the lower end (so a segment comes out
    // the same whichever way it runs), the shorter coordinate rounded to
    // nearest, halves upward.  Only steps whose block can reach the image
    // are visited: major 0..majorLimit, minor 0..minorLimit.
    void Walk(int major0, int minor0, int major1, int minor1, int majorLimit, int minorLimit,
              bool majorIsY) const {
        if (major1 < major0) {
            std::swap(major0, major1);
            std::swap(minor0, minor1);
        }
        const int first = std::max(major0, 0);
        const int last = std::min(major1, majorLimit);
        if (first > last) return;
        const std::int64_t span = major1 - major0;
        const std::int64_t rise = minor1 - minor0;
        // minor(t) = minor0 + floor((2 t rise + span) / (2 span)), kept as a
        // quotient and a remainder in 0..2 span - 1 so each step adds only.
        std::int64_t minor = minor0;
        std::int64_t rem = 0;
        const std::int64_t den = 2 * std::max<std::int64_t>(span, 1);
        const std::int64_t step = span == 0 ? 0 : 2 * rise;
        if (span != 0) {
            const std::int64_t num = 2 * (first - major0) * rise + span;
            std::int64_t q = num / den;
            rem = num % den;
            if (rem < 0) {
                rem += den;
                --q;
            }
            minor += q;
        }
        std::int64_t prevMinor = std::numeric_limits<std::int64_t>::min();
        for (int m = first; m <= last; ++m) {
            if (minor >= 0 && minor <= minorLimit) {
                // The block of this step is the pair at m and the pair at
                // m - 1; the latter is already there when the step before
                // had the same minor coordinate.
                const int n = static_cast<int>(minor);
                Pair(m, n, majorIsY);
                if (minor != prevMinor) Pair(m - 1, n, majorIsY);
            }
            prevMinor = minor;
            rem += step;
            if (rem >= den) {
                rem -= den;
                ++minor;
            } else if (rem < 0) {
                rem += den;
                --minor;
            }
        }
    }

    // Two pixels of a line pixel's 2 x 2 block: at `major` on the step's
    // axis, minor - 1 and minor across it.
    void Pair(int major, int minor, bool majorIsY) const {
        if (majorIsY) {
            if (major < 0 || major >= height_) return;
            QRgb* line = bits_ + static_cast<std::ptrdiff_t>(major) * stride_;
            if (minor >= 1) line[minor - 1] = colour_;
            if (minor < width_) line[minor] = colour_;
        } else {
            if (major < 0 || major >= width_) return;
            QRgb* column = bits_ + major;
            if (minor >= 1) column[static_cast<std::ptrdiff_t>(minor - 1) * stride_] = colour_;
            if (minor < height_) column[static_cast<std::ptrdiff_t>(minor) * stride_] = colour_;
        }
    }

    QRgb* bits_;
    int stride_;
    int width_;
    int height_;
    QRgb colour_;
};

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

void Polyline(QImage& target, const QPoint* points, int count, QRgb colour) {
    if (count < 2 || target.depth() != 32 || target.isNull()) return;
    const Pen2px pen(target, colour);
    for (int i = 1; i < count; ++i) pen.Segment(points[i - 1], points[i]);
}

void DrawTraces(QImage& screen, const TraceModel& model, int count) {
    count = std::min(count, TraceModel::kCapacity);
    Polyline(screen, model.Trace1.data(), count, kTrace1Colour.rgb());
    Polyline(screen, model.Trace2.data(), count, kTrace2Colour.rgb());
}

void DrawTracesInColumns(QImage& band, int firstColumn, const TraceModel& model, int count) {
    count = std::min(count, TraceModel::kCapacity);
    if (count < 2 || band.depth() != 32 || band.isNull()) return;
    const int lastColumn = firstColumn + band.width() - 1;
    const QPoint shift(firstColumn, 0);
    const auto draw = [&](const std::array<QPoint, TraceModel::kCapacity>& trace, QRgb colour) {
        const Pen2px pen(band, colour);
        for (int i = 1; i < count; ++i) {
            const QPoint a = trace[static_cast<std::size_t>(i - 1)];
            const QPoint b = trace[static_cast<std::size_t>(i)];
            // A segment's pixels lie in columns min x - 1 .. max x.  The
            // walk depends on coordinate differences only, so the shifted
            // segment lands on the same pixels, cut to the band.
            if (std::max(a.x(), b.x()) < firstColumn || std::min(a.x(), b.x()) - 1 > lastColumn) {
                continue;
            }
            pen.Segment(a - shift, b - shift);
        }
    };
    draw(model.Trace1, kTrace1Colour.rgb());
    draw(model.Trace2, kTrace2Colour.rgb());
}

}  // namespace h8::chart
