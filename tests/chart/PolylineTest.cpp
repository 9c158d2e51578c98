/*
 * Checks Polyline pixel by pixel by drawing on a small white image and comparing the result with a
 * picture typed as text. Draw makes the image, calls Polyline and passes the result through
 * Picture, so a failing case prints as rows of characters. The parameterised test draws a case's
 * points forwards and then backwards against the same picture. A separate test hands Polyline an
 * 8-bit image and expects its bytes unchanged.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "chart/ChartPainter.h"

namespace h8::chart {
namespace {

// Both colours carry full alpha because pixel() on a Format_RGB32 image returns alpha 0xFF; with
// another alpha the comparison in Picture would fail.
constexpr QRgb kPaper = 0xFFFFFFFF;
constexpr QRgb kInk = 0xFF0000FF;

// The image as rows of '#' (ink) and '.' (paper).
std::string Picture(const QImage& image) {
    std::string s;
    for (int y = 0; y < image.height(); ++y) {
        // The match is exact, so a blended or otherwise different colour reads as paper.
        for (int x = 0; x < image.width(); ++x) s += image.pixel(x, y) == kInk ? '#' : '.';
        s += '\n';
    }
    return s;
}

// An empty list reaches Polyline as a count of 0, and data() may then be null.
std::string Draw(std::vector<QPoint> points) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(kPaper);
    Polyline(image, points.data(), static_cast<int>(points.size()), kInk);
    return Picture(image);
}

struct PolylineCase {
    const char* name;
    std::vector<QPoint> points;
    const char* picture;
};

class PolylineDrawing : public ::testing::TestWithParam<PolylineCase> {};

TEST_P(PolylineDrawing, CoversTheTwoPixelBlocksOfItsLine) {
    const PolylineCase& c = GetParam();
    EXPECT_EQ(Draw(c.points), c.picture) << c.name;
    // Reversal pins down ties: in ShallowRounding the midpoint y = 0.5 must go to 1 from either
    // end, so rounding may not depend on the drawing direction.
    std::vector<QPoint> reversed(c.points.rbegin(), c.points.rend());
    EXPECT_EQ(Draw(reversed), c.picture) << c.name << " drawn backwards";
}

// A point (x, y) inks columns x-1 to x and rows y-1 to y: {3, 3} given twice fills columns 2 and 3
// of rows 2 and 3. A single point makes no segment and inks nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolylineDrawing,
    ::testing::Values(PolylineCase{"NoPoints",
                                   {},
                                   "........\n........\n........\n........\n........\n........\n"},
                      PolylineCase{"OnePoint",
                                   {{3, 3}},
                                   "........\n........\n........\n........\n........\n........\n"},
                      PolylineCase{"TwoEqualPoints",
                                   {{3, 3}, {3, 3}},
                                   "........\n........\n..##....\n..##....\n........\n........\n"},
                      PolylineCase{"Level",
                                   {{1, 2}, {4, 2}},
                                   "........\n#####...\n#####...\n........\n........\n........\n"},
                      PolylineCase{"Upright",
                                   {{2, 1}, {2, 3}},
                                   ".##.....\n.##.....\n.##.....\n.##.....\n........\n........\n"},
                      PolylineCase{"Diagonal",
                                   {{1, 1}, {3, 3}},
                                   "##......\n###.....\n.###....\n..##....\n........\n........\n"},
                      // y = x / 4 rounds to 0, 0, 1 (the half upward), 1, 1.
                      PolylineCase{"ShallowRounding",
                                   {{0, 0}, {4, 1}},
                                   "#####...\n.####...\n........\n........\n........\n........\n"},
                      PolylineCase{"Corner",
                                   {{1, 1}, {5, 1}, {5, 4}},
                                   "######..\n######..\n....##..\n....##..\n....##..\n........\n"},
                      PolylineCase{"CutAtTheLeft",
                                   {{-3, 2}, {2, 2}},
                                   "........\n###.....\n###.....\n........\n........\n........\n"},
                      PolylineCase{"FromFarAbove",
                                   {{1, -100000}, {1, 3}},
                                   "##......\n##......\n##......\n##......\n........\n........\n"},
                      PolylineCase{"CutAtTheBottomRight",
                                   {{7, 5}, {9, 5}},
                                   "........\n........\n........\n........\n......##\n......##\n"},
                      PolylineCase{"WhollyOutside",
                                   {{-5, -5}, {20, -2}, {20, 30}},
                                   "........\n........\n........\n........\n........\n........\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Polyline, LeavesImagesOfOtherDepthsAlone) {
    QImage image(8, 6, QImage::Format_Grayscale8);
    image.fill(0);
    const QPoint points[] = {{0, 0}, {7, 5}};
    // The line crosses the whole image and the ink has non-zero bytes, so a 32-bit write here
    // would show.
    Polyline(image, points, 2, kInk);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        EXPECT_TRUE(std::all_of(line, line + image.width(), [](uchar c) { return c == 0; }));
    }
}

}  // namespace
}  // namespace h8::chart
