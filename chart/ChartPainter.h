#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

#include "chart/TraceModel.h"

namespace h8::chart {

inline constexpr QColor kGridColour{128, 128, 128};  // 0x808080
inline constexpr QColor kTrace1Colour{255, 0, 0};    // value 1
inline constexpr QColor kTrace2Colour{0, 0, 255};    // value 2

// The backing image of the inner region, filled with the area's background.
QImage NewBackingImage(const QColor& background);

// Ten grey one-pixel lines into the backing image: across at 600, 1200, ...
// 3000 user units and down at 50, 100, ... 250; none along the edges.
void DrawGrid(QImage& backing);

// Straight segments joining points[0..count-1] in order, with a solid pen 2
// pixels wide, into a 32-bit image that is also the clip.  Each pixel (x, y)
// of a segment's one-pixel line becomes the 2 x 2 block reaching one pixel up
// and left, which is what a round 2-pixel pen comes to: a level line covers
// rows y - 1 and y, and ends and joins are filled.  Fewer than two points
// draw nothing.  Only the part of a segment inside the image costs time.
void Polyline(QImage& target, const QPoint* points, int count, QRgb colour);

// Points 0..count-1 of both traces, red first so blue covers it.
void DrawTraces(QImage& screen, const TraceModel& model, int count);

// The same restricted to a band of columns: `band` stands for columns
// firstColumn .. firstColumn + band.width() - 1 of the whole region (at
// full height), and gets exactly the pixels DrawTraces gives them there.
// Only the segments that reach the band are drawn.
void DrawTracesInColumns(QImage& band, int firstColumn, const TraceModel& model, int count);

}  // namespace h8::chart
