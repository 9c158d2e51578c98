#pragma once

#include <QPoint>
#include <array>
#include <string>

class QPainter;

namespace h8::chart {

struct AxisLabel {
    QPoint twips;      // top-left of the text in the main window's client area
    QPoint pixels;     // the same at 15 twips per pixel
    std::string text;  // the number's text and one more blank
};

// The 14 labels: 0 to 300 left of the chart from the bottom up, then 0 to
// 60 below it from left to right.
std::array<AxisLabel, 14> AxisLabelList();

// Prints the labels with the painter's font and pen; the painter draws in
// pixels of the main window's client area.
void DrawAxisLabels(QPainter& painter);

}  // namespace h8::chart
