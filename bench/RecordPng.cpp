// The record drawn to a PNG the way the workbench draws it (read, pyramid,
// min/max per pixel column), for timing beside kst2 drawing the same frames:
//   h8_record_png FILE OUT.png [WIDTH HEIGHT]   read and draw, phases on stderr
//   h8_record_png --write-week FOLDER [FRAMES]  the week's ddd.csv and week.txt
//                                               (FRAMES rows instead: a larger record)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "WeekRecord.h"
#include "workbench/MinMaxPyramid.h"
#include "workbench/Record.h"

namespace {

using namespace h8::workbench;

// Takes one extreme pair per pixel column: a first pass finds the value range for the caption and
// the scale, a second joins the columns into one path.
void DrawPanel(QPainter& painter, const QRect& area, const std::vector<ColumnExtremes>& columns,
               const QColor& color, const QString& label) {
    painter.setPen(Qt::black);
    painter.drawRect(area);
    MinMax all{0, 0};
    bool any = false;
    for (const auto& c : columns) {
        if (!c.valid) continue;
        // The first valid column replaces the zeros; kept as a start value, they would stretch a
        // trace of 400 to 420 down to 0.
        if (!any) all = c.v;
        all.min = std::min(all.min, c.v.min);
        all.max = std::max(all.max, c.v.max);
        any = true;
    }
    // Drawn before the early return, so a panel with no valid column still shows its frame and the
    // caption with 0 … 0.
    painter.drawText(area.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     label + QStringLiteral("  %1 … %2").arg(all.min).arg(all.max));
    if (!any) return;
    // At least 1, so a flat trace does not divide by zero; it is drawn along the panel's lower
    // edge.
    const double span = std::max(1, all.max - all.min);
    auto y = [&](std::int32_t v) {
        // Pixel y grows downwards, so the minimum lies lowest. With top 20 and height 500,
        // bottom() is 519: for a range of 100 to 300, 100 gives 518, 200 gives 269 and 300 gives
        // 20.
        return area.bottom() - 1 - (v - all.min) / span * (area.height() - 2);
    };
    painter.setPen(QPen(color, 1));
    // Each column from its minimum to its maximum, joined to the next one.
    QPainterPath path;
    bool started = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // A column without data adds no point but does not break the path: the line runs straight
        // from the last valid column's maximum to the next valid one's minimum.
        if (!columns[c].valid) continue;
        const double x = area.left() + 1 + static_cast<double>(c);
        if (!started) {
            path.moveTo(x, y(columns[c].v.min));
            started = true;
        } else {
            path.lineTo(x, y(columns[c].v.min));
        }
        path.lineTo(x, y(columns[c].v.max));
    }
    painter.drawPath(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Tested first, since three arguments would otherwise pass as FILE and OUT.png; this mode
    // needs no Qt application object.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-week") == 0) {
        const auto files = argc == 4 ? h8::bench::WriteWeek(argv[2], std::stoull(argv[3]), false)
                                     : h8::bench::WriteWeek(argv[2]);
        std::printf("%s\n%s\n", files.csv.c_str(), files.text.c_str());
        return 0;
    }
    // WIDTH and HEIGHT come together or not at all, so a count of 4 ends here.
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr,
                     "usage: h8_record_png FILE OUT.png [WIDTH HEIGHT] | --write-week FOLDER\n");
        return 2;
    }
    // Started before the application object, so that Qt's own start-up counts in the total.
    QElapsedTimer clock;
    clock.start();
    QGuiApplication app(argc, argv);
    const int width = argc == 5 ? std::atoi(argv[3]) : 1920;
    const int height = argc == 5 ? std::atoi(argv[4]) : 1080;
    const qint64 startMs = clock.elapsed();

    Record record;
    RecordReader reader(argv[1]);
    const auto outcome = reader.ReadAll(record);
    if (outcome.status != ReadStatus::Ok) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        return 1;
    }
    const qint64 readMs = clock.elapsed();
    MinMaxPyramid p1, p2;
    p1.Build(record.value1);
    p2.Build(record.value2);
    const qint64 pyramidMs = clock.elapsed();

    // At 1920 x 1080 each panel is 1840 x 500 pixels, the upper from y = 20 and the lower from y =
    // 560.
    const QRect top(60, 20, width - 80, height / 2 - 40);
    const QRect bottom(60, height / 2 + 20, width - 80, height / 2 - 40);
    std::vector<ColumnExtremes> c1, c2;
    const double t0 = static_cast<double>(record.frameTimeMs.front());
    // One millisecond past the last frame, so the time span stays above zero even for a single
    // frame.
    const double t1 = static_cast<double>(record.frameTimeMs.back()) + 1;
    // One column per pixel between the side borders; both panels have the same width, so the count
    // serves both.
    const auto columns = static_cast<std::size_t>(top.width() - 2);
    ColumnsOverTime(record.frameTimeMs, 0, record.FrameCount(), p1, t0, t1, columns, c1);
    ColumnsOverTime(record.frameTimeMs, 0, record.FrameCount(), p2, t0, t1, columns, c2);
    const qint64 columnsMs = clock.elapsed();

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        DrawPanel(painter, top, c1, Qt::blue, QStringLiteral("value1"));
        DrawPanel(painter, bottom, c2, Qt::darkGreen, QStringLiteral("value2"));
    }
    const qint64 paintMs = clock.elapsed();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const qint64 doneMs = clock.elapsed();
    const std::size_t held = record.MemoryBytes() + p1.MemoryBytes() + p2.MemoryBytes();
    // Each phase is the difference of two readings of one clock, so the six phases add up to the
    // total.
    std::fprintf(
        stderr,
        "rows %zu  app %lld ms  read %lld ms  pyramid %lld ms  columns %lld ms  paint %lld "
        "ms  png %lld ms  total %lld ms  held %.1f bytes/row\n",
        record.FrameCount(), static_cast<long long>(startMs),
        static_cast<long long>(readMs - startMs), static_cast<long long>(pyramidMs - readMs),
        static_cast<long long>(columnsMs - pyramidMs), static_cast<long long>(paintMs - columnsMs),
        static_cast<long long>(doneMs - paintMs), static_cast<long long>(doneMs),
        static_cast<double>(held) / static_cast<double>(record.FrameCount()));
    return 0;
}
