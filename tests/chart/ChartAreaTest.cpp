/*
 * Checks the chart widget pixel by pixel: its border, its grid and the two traces drawn over it.
 * Points go into the TraceModel by PlotPoint, and Redraw then brings them into the picture the
 * widget keeps; painting shows that picture and does not look at newer points. SetUp draws the
 * frame and grabs the empty grid, which later tests use as the reference for places no trace
 * should touch. The last test compares the step-by-step picture with one drawn in a single pass.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <string>
#include <vector>

#include "ChartTestImages.h"
#include "chart/ChartArea.h"
#include "chart/ChartPainter.h"
#include "chart/UserScale.h"

namespace h8::chart {
namespace {

using test::CountPixels;
using test::SaveGrab;

// Lines stand every 600 units across and every 50 down: 600 * 637 / 3600 = 106.2 gives column 106,
// and 50 * 341 / 300 = 56.8 gives row 57.
const std::vector<int> kGridColumns = {106, 212, 318, 425, 531};
const std::vector<int> kGridRows = {57, 114, 170, 227, 284};

bool Contains(const std::vector<int>& v, int n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

class ChartAreaTest : public ::testing::Test {
  protected:
    // The grab must follow DrawChartFrame and come before any point is plotted, or grid would not
    // be the bare grid. The background is taken from the widget's own palette, so the tests do not
    // depend on the desktop's colours.
    void SetUp() override {
        model.PrefillTraces();
        area.DrawChartFrame();
        grid = GrabInner("grid");
        background = QApplication::palette(&area).color(QPalette::Window);
    }

    // The inner region as a repaint of the whole widget shows it.
    QImage GrabInner(const std::string& name) {
        // One fixed pixel format lets grabs be compared as whole images. Cropping to the contents
        // puts pixel 0,0 at the inner corner, so probes use the same coordinates as the user
        // scale.
        const QImage whole = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage inner = whole.copy(area.contentsRect());
        SaveGrab(inner, QString::fromStdString(name));
        return inner;
    }

    // Redraws after each point, so the picture grows one segment at a time. Tests that need a
    // point the picture has not taken up call PlotPoint directly.
    void Plot(int times, std::int32_t value1, std::int32_t value2) {
        for (int i = 0; i < times; ++i) {
            model.PlotPoint(value1, value2);
            area.Redraw();
        }
    }

    // Declared before area, which is built from it.
    TraceModel model;
    ChartArea area{model, nullptr};
    QImage grid;
    QColor background;
};

TEST_F(ChartAreaTest, HasTheSizeAndBorderOfP1) {
    EXPECT_EQ(area.objectName(), QStringLiteral("P1"));
    EXPECT_EQ(area.size(), QSize(641, 345));
    // Equal minimum and maximum sizes mean that no layout can stretch the widget and put the pixel
    // scale out.
    EXPECT_EQ(area.minimumSize(), area.maximumSize());
    EXPECT_EQ(area.frameWidth(), 2);
    EXPECT_EQ(area.contentsRect(), QRect(2, 2, 637, 341));
    EXPECT_EQ(area.Backing().size(), QSize(637, 341));

    // Sunken: the top and left edges darker than the bottom and right ones.
    const QImage whole = area.grab().toImage();
    SaveGrab(whole, QStringLiteral("p1-whole"));
    // Both pixels of the 2 pixel border are compared: rows 0 and 1 with rows 344 and 343, columns
    // 0 and 1 with columns 640 and 639.
    for (int d = 0; d < 2; ++d) {
        EXPECT_LT(whole.pixelColor(300, d).lightness(), whole.pixelColor(300, 344 - d).lightness());
        EXPECT_LT(whole.pixelColor(d, 150).lightness(), whole.pixelColor(640 - d, 150).lightness());
    }
}

TEST_F(ChartAreaTest, UserScaleMapsGridPlacesToPixels) {
    struct Case {
        double units;
        bool across;
        int pixel;
    };
    // The full range ends at 637 and 341, one past the last column 636 and the last row 340, so
    // lines there would fall outside the region. The exact halves go down here: 1800 gives 318.5
    // and lands on 318, 150 gives 170.5 and lands on 170.
    const Case cases[] = {{0, true, 0},      {600, true, 106},  {1200, true, 212},
                          {1800, true, 318}, {2400, true, 425}, {3000, true, 531},
                          {3600, true, 637}, {0, false, 0},     {50, false, 57},
                          {100, false, 114}, {150, false, 170}, {200, false, 227},
                          {250, false, 284}, {300, false, 341}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.across ? UserToPixelX(c.units) : UserToPixelY(c.units), c.pixel)
            << c.units << (c.across ? " across" : " down");
    }
}

TEST_F(ChartAreaTest, GridIsTenGreyLinesAndNothingAlongTheEdges) {
    ASSERT_EQ(grid.size(), QSize(637, 341));
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            const bool onLine = Contains(kGridColumns, x) || Contains(kGridRows, y);
            // ASSERT stops at the first wrong pixel; a shifted grid would otherwise report
            // thousands of the 217217.
            ASSERT_EQ(grid.pixelColor(x, y), onLine ? kGridColour : background)
                << "pixel " << x << "," << y;
        }
    }
    // The backing image holds exactly what the screen shows.
    EXPECT_EQ(area.Backing().convertToFormat(QImage::Format_RGB32), grid);
}

TEST_F(ChartAreaTest, BeforeTheGridTheAreaIsPlain) {
    TraceModel fresh;
    ChartArea plain(fresh, nullptr);
    const QImage inner =
        plain.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(plain.contentsRect());
    // No grid appears by itself: without DrawChartFrame the region has the background colour
    // throughout.
    EXPECT_EQ(CountPixels(inner, [&](QColor c) { return c != background; }), 0);
}

enum class Expect { Red, Blue, Grid };

// A place to look at in the inner region. Grid means unchanged from the bare grid, whether a line
// or the background lies there.
struct Probe {
    int x;
    int y;
    Expect what;
};

// The points are plotted in order, each pair `times` times over: {{0, 0}, {1000, 200}} with 1
// gives two points, {{1000, 200}} with 600 gives a level run. The name becomes part of the test's
// name, so it can hold only letters, digits and underscores.
struct TraceCase {
    const char* name;
    std::vector<std::pair<int, int>> points;  // value 1, value 2, each repeated `times`
    int times;
    bool anyRed;
    bool anyBlue;
    std::vector<Probe> probes;
};

// In the case of two points both lie in column 0, so the traces are upright strokes. Red runs from
// row 340 up to 64, blue from 340 up to 249 and over the red. Row 246 is therefore red, row 251
// blue, and row 50 still grid.
class TraceDrawing : public ChartAreaTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceDrawing, DrawsTheTracesOverTheGrid) {
    const TraceCase& c = GetParam();
    for (const auto& [v1, v2] : c.points) Plot(c.times, v1, v2);
    const QImage shot = GrabInner(std::string("trace-") + c.name);

    // Exact colour matches are enough, as the strokes have no smoothed edges; the count of other
    // colours below holds the drawing to that.
    const int red = CountPixels(shot, [](QColor p) { return p == kTrace1Colour; });
    const int blue = CountPixels(shot, [](QColor p) { return p == kTrace2Colour; });
    EXPECT_EQ(red > 0, c.anyRed) << red << " red pixels";
    EXPECT_EQ(blue > 0, c.anyBlue) << blue << " blue pixels";
    // Only the two trace colours are ever added to the grid.
    EXPECT_EQ(CountPixels(shot,
                          [&](QColor p) {
                              return p != kTrace1Colour && p != kTrace2Colour && p != kGridColour &&
                                     p != background;
                          }),
              0);
    for (const Probe& p : c.probes) {
        const QColor got = shot.pixelColor(p.x, p.y);
        switch (p.what) {
            case Expect::Red:
                EXPECT_EQ(got, kTrace1Colour) << p.x << "," << p.y;
                break;
            case Expect::Blue:
                EXPECT_EQ(got, kTrace2Colour) << p.x << "," << p.y;
                break;
            case Expect::Grid:
                // Compared with the grab from SetUp, so a probe that happens to lie on a grid line
                // needs no colour of its own.
                EXPECT_EQ(got, grid.pixelColor(p.x, p.y)) << p.x << "," << p.y;
                break;
        }
    }
}

// Rows: value 1 = 1000 -> 64, value 2 = 200 -> 249, 567 -> 82, 1234 -> -1,
// 0 -> 340 (both); 600 points reach column 107.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceDrawing,
    ::testing::Values(
        TraceCase{"FirstFrameDrawsNothing", {{500, 300}}, 1, false, false, {}},
        TraceCase{"SecondFrameIsAStrokeOnTheLeftEdge",
                  {{0, 0}, {1000, 200}},
                  1,
                  true,
                  true,
                  {{0, 64, Expect::Red},
                   {0, 150, Expect::Red},
                   {0, 246, Expect::Red},
                   {0, 251, Expect::Blue},
                   {0, 340, Expect::Blue},
                   {0, 50, Expect::Grid},
                   {3, 150, Expect::Grid},
                   {3, 300, Expect::Grid}}},
        TraceCase{"SteadyValuesRunAcross",
                  {{1000, 200}},
                  600,
                  true,
                  true,
                  {{0, 64, Expect::Red},
                   {50, 63, Expect::Red},
                   {50, 64, Expect::Red},
                   {106, 64, Expect::Red},
                   {50, 249, Expect::Blue},
                   {106, 249, Expect::Blue},
                   {50, 66, Expect::Grid},
                   {50, 61, Expect::Grid},
                   {112, 64, Expect::Grid},
                   {112, 249, Expect::Grid},
                   {300, 64, Expect::Grid}}},
        TraceCase{"BlueCoversRedWhereTheyMeet",
                  {{0, 0}},
                  600,
                  false,
                  true,
                  {{0, 340, Expect::Blue}, {50, 340, Expect::Blue}, {200, 340, Expect::Grid}}},
        TraceCase{"AboveTheRegionIsCutOff",
                  {{1234, 567}},
                  600,
                  false,
                  true,
                  {{50, 82, Expect::Blue}, {50, 0, Expect::Grid}}},
        TraceCase{"FullSweepReachesTheRightEdge",
                  {{1000, 200}},
                  3601,
                  true,
                  true,
                  {{636, 64, Expect::Red}, {636, 249, Expect::Blue}, {0, 64, Expect::Red}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartAreaTest, TracesSurviveARepaintOfTheShownArea) {
    area.show();
    Plot(600, 1000, 200);
    QApplication::processEvents();
    const QImage drawn = GrabInner("repaint-before");
    ASSERT_NE(drawn, grid);

    // Hiding and showing makes the widget paint itself afresh. The traces must come from the kept
    // picture, as no Redraw is called here.
    area.hide();
    QApplication::processEvents();
    area.show();
    area.repaint();
    QApplication::processEvents();
    EXPECT_EQ(GrabInner("repaint-after"), drawn);
}

TEST_F(ChartAreaTest, ClsKeepsTheOldTracesUntilTheNextFrame) {
    Plot(600, 1000, 200);
    const QImage drawn = GrabInner("cls-before");
    ASSERT_NE(drawn, grid);

    // Clear empties the model only. The repaint still shows the old traces and DrawnCount stays at
    // 600 until the next Redraw takes up the new state.
    model.Clear();
    area.update();
    EXPECT_EQ(GrabInner("cls-repainted"), drawn);
    EXPECT_EQ(area.DrawnCount(), 600);

    // A single point has no segment to draw, so the first frame after the clear shows the bare
    // grid.
    Plot(1, 0, 0);
    EXPECT_EQ(GrabInner("cls-first-frame"), grid);

    // The second point gives the stroke in column 0. Column 50 was red before the clear and must
    // be grid again.
    Plot(1, 1000, 200);
    const QImage second = GrabInner("cls-second-frame");
    EXPECT_EQ(second.pixelColor(0, 150), kTrace1Colour);
    EXPECT_EQ(second.pixelColor(50, 64), grid.pixelColor(50, 64));
}

TEST_F(ChartAreaTest, PlottingWithoutRedrawLeavesThePictureAlone) {
    Plot(10, 1000, 200);
    const QImage drawn = GrabInner("no-redraw-before");
    // The model now has a point more than the picture. The grab paints the widget, so equality
    // shows that painting alone does not fetch the point.
    model.PlotPoint(0, 0);
    EXPECT_EQ(GrabInner("no-redraw-after"), drawn);
}

TEST_F(ChartAreaTest, PointAfterAFullSweepStartsAgainFromTheLeft) {
    // A sweep has 3601 points, for places 0 to 3600 on the scale; the next point begins a new one.
    Plot(3601, 1000, 200);
    const QImage full = GrabInner("wrap-full");
    ASSERT_EQ(full.pixelColor(600, 64), kTrace1Colour);

    Plot(1, 0, 0);
    EXPECT_EQ(GrabInner("wrap-first"), grid);

    // Both traces rise from row 340 in column 0, red to about row 202 and blue to about row 113.
    // Blue is drawn last and covers the red, hence blue at row 300.
    Plot(1, 500, 500);
    const QImage second = GrabInner("wrap-second");
    EXPECT_EQ(second.pixelColor(0, 300), kTrace2Colour);
    EXPECT_EQ(second.pixelColor(600, 64), grid.pixelColor(600, 64));
    // The trace pixels of the whole picture must equal those of its two leftmost columns, which
    // proves that nothing of the old sweep is left further right.
    EXPECT_EQ(CountPixels(second, [](QColor p) { return p == kTrace1Colour; }) +
                  CountPixels(second, [](QColor p) { return p == kTrace2Colour; }),
              CountPixels(second.copy(0, 0, 2, 341),
                          [](QColor p) { return p == kTrace1Colour || p == kTrace2Colour; }));
}

// Each Redraw after one new point draws only the columns of the new segment;
// the picture must be the one a whole drawing gives, for every kind of
// segment (level, steep, off the region above and below, at both edges),
// across CLS and the start of a new sweep.
TEST_F(ChartAreaTest, DrawingTheNewSegmentAloneGivesTheWholePicture) {
    // One kind of curve; the functions give the two values for step k.
    struct Shape {
        const char* name;
        std::int32_t (*value1)(int k);
        std::int32_t (*value2)(int k);
    };
    // "jumping" moves the traces in opposite directions between the bottom and nearly the top.
    // "crossing" climbs in steps and falls back: value 1 goes from 1295 at k = 35 to 32 at k = 36,
    // value 2 from -42 at k = 14 to 665 at k = 15. "off the region" has ends far outside, so the
    // segments must be cut off at the right places.
    const Shape shapes[] = {
        {"level", [](int) { return 1000; }, [](int) { return 200; }},
        {"jumping", [](int k) { return k % 2 ? 1230 : 0; }, [](int k) { return k % 2 ? 0 : 745; }},
        {"crossing", [](int k) { return (k * 37) % 1300; },
         [](int k) { return 700 - (k * 53) % 760; }},
        {"off the region", [](int k) { return k % 3 ? 65535 : 0; },
         [](int k) { return k % 5 ? -3000 : 9000; }},
    };
    // The reference picture: a deep copy of the backing image, which holds the grid without
    // traces, with all points drawn so far put on it in one pass. The copy keeps the backing
    // itself unchanged.
    const auto whole = [this] {
        QImage expected = area.Backing().copy();
        DrawTraces(expected, model, area.DrawnCount());
        return expected;
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        model.Clear();
        int mismatches = 0;
        for (int k = 0; k < TraceModel::kSweepPoints + 40; ++k) {
            // Cleared before the point is plotted, so the value for k = 1500 is the first point of
            // a new picture and the old traces must vanish with its Redraw.
            if (k == 1500) model.Clear();  // CLS in the middle of a sweep
            model.PlotPoint(shape.value1(k), shape.value2(k));
            area.Redraw();
            // The comparison comes after every Redraw, because a wrong column could be covered
            // again by a later segment. Each mismatch is counted but only the first three are
            // reported, which keeps one early error from filling the log.
            if (area.Screen() != whole() && ++mismatches <= 3) {
                ADD_FAILURE() << "point " << k << " (" << model.PointCount << " drawn)";
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    // The picture reaches the screen too.
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(GrabInner("columns-shown"), area.Screen());
}

}  // namespace
}  // namespace h8::chart
