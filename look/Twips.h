#pragma once

#include <cmath>
#include <cstdint>

// Places and sizes of windows and controls are designed in twips; 15 twips
// make one pixel at 96 dots per inch.
namespace h8::look {

inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel, an exact half to the even neighbour.  Layout values are
// whole twips, and 15 is odd, so they never fall on a half.
inline int PixelsFromTwips(double twips) {
    return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel));
}

// Exact for every pixel position a screen can have, and computed in double
// so that no position overflows on the way.
inline double TwipsFromPixels(std::int64_t pixels) {
    return static_cast<double>(pixels) * kTwipsPerPixel;
}

}  // namespace h8::look
