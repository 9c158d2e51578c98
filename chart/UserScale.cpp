/*
 * Maps grid positions in user units to pixels: 600 units across give 106.17, so column 106.
 */
#include "chart/UserScale.h"

#include <cmath>

namespace h8::chart {

int UserToPixelX(double units) {
    return static_cast<int>(std::nearbyint(units * kInnerWidthPx / kScaleWidth));
}

int UserToPixelY(double units) {
    return static_cast<int>(std::nearbyint(units * kInnerHeightPx / kScaleHeight));
}

}  // namespace h8::chart
