#pragma once

namespace h8::chart {

// Sizes of the drawing area P1 in pixels (15 twips each): 9615 x 5175 twips
// outside, a sunken border of 2 pixels, 9555 x 5115 twips inside.
inline constexpr int kAreaWidthPx = 641;
inline constexpr int kAreaHeightPx = 345;
inline constexpr int kBorderPx = 2;
inline constexpr int kInnerWidthPx = 637;
inline constexpr int kInnerHeightPx = 341;

// The grid's user scale: the inner region is 3600 units across, 300 down.
inline constexpr int kScaleWidth = 3600;
inline constexpr int kScaleHeight = 300;

// Pixel column / row of the inner region for a place in user units, scaled
// as a user scale maps it (units x 637 / 3600, units x 341 / 300) and
// rounded to nearest, halves to even.
int UserToPixelX(double units);
int UserToPixelY(double units);

}  // namespace h8::chart
