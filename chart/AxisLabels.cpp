/*
 * Computes the places and texts of the chart's axis numbers in twips, converts them to pixels and
 * paints them. The list is built anew for each drawing and holds no state.
 */
#include "chart/AxisLabels.h"

#include <QPainter>
#include <QString>

#include "look/Twips.h"
#include "settings/NumberText.h"

namespace h8::chart {
namespace {

AxisLabel MakeLabel(int xTwips, int yTwips, std::int32_t number) {
    return AxisLabel{QPoint(xTwips, yTwips),
                     QPoint(look::PixelsFromTwips(xTwips), look::PixelsFromTwips(yTwips)),
                     settings::NumberText(number) + " "};
}

}  // namespace

std::array<AxisLabel, 14> AxisLabelList() {
    std::array<AxisLabel, 14> labels;
    for (int i = 0; i <= 6; ++i) {
        // Both axes fill in one pass: i = 6 puts 300 at y = 1160 in slot 6 and 60 at x = 9980 in
        // slot 13.
        labels[static_cast<std::size_t>(i)] = MakeLabel(0, 6200 - 840 * i, 50 * i);
        labels[static_cast<std::size_t>(7 + i)] = MakeLabel(1580 * i + 500, 6400, 10 * i);
    }
    return labels;
}

void DrawAxisLabels(QPainter& painter) {
    // The print position is the top of the text's cell, not its baseline.
    const int ascent = painter.fontMetrics().ascent();
    for (const AxisLabel& label : AxisLabelList()) {
        painter.drawText(label.pixels + QPoint(0, ascent), QString::fromStdString(label.text));
    }
}

}  // namespace h8::chart
