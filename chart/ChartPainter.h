#pragma once

#include <QColor>
#include <QImage>

#include "chart/TraceModel.h"

class QPainter;

namespace h8::chart {

inline constexpr QColor kGridColour{128, 128, 128};  // 0x808080
inline constexpr QColor kTrace1Colour{255, 0, 0};    // value 1
inline constexpr QColor kTrace2Colour{0, 0, 255};    // value 2
inline constexpr int kTracePenPx = 2;

// The backing image of the inner region, filled with the area's background.
QImage NewBackingImage(const QColor& background);

// Ten grey one-pixel lines into the backing image: across at 600, 1200, ...
// 3000 user units and down at 50, 100, ... 250; none along the edges.
void DrawGrid(QImage& backing);

// Points 0..count-1 of both traces as polylines, red first so blue covers it.
// The painter's origin is the inner region's top-left corner and its clip the
// region.  Fewer than two points draw nothing.
void DrawTraces(QPainter& painter, const TraceModel& model, int count);

}  // namespace h8::chart
