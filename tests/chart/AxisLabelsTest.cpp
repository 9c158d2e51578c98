#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdlib>

#include "ChartTestImages.h"
#include "chart/AxisLabels.h"
#include "look/Fonts.h"
#include "support/CaseName.h"

namespace h8::chart {
namespace {

using test::CountPixels;
using test::SaveGrab;

struct LabelCase {
    const char* text;
    int xTwips;
    int yTwips;
    int xPixels;
    int yPixels;
};

// Left of the chart from 0 at the bottom to 300 at the top, then below it
// from 0 at the left to 60 at the right; twips / 15 to the nearest pixel.
constexpr LabelCase kLabels[14] = {
    {" 0 ", 0, 6200, 0, 413},       {" 50 ", 0, 5360, 0, 357},      {" 100 ", 0, 4520, 0, 301},
    {" 150 ", 0, 3680, 0, 245},     {" 200 ", 0, 2840, 0, 189},     {" 250 ", 0, 2000, 0, 133},
    {" 300 ", 0, 1160, 0, 77},      {" 0 ", 500, 6400, 33, 427},    {" 10 ", 2080, 6400, 139, 427},
    {" 20 ", 3660, 6400, 244, 427}, {" 30 ", 5240, 6400, 349, 427}, {" 40 ", 6820, 6400, 455, 427},
    {" 50 ", 8400, 6400, 560, 427}, {" 60 ", 9980, 6400, 665, 427}};

TEST(AxisLabels, ListHoldsEachNumberAtItsPlace) {
    const auto labels = AxisLabelList();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LabelCase& c = kLabels[i];
        EXPECT_EQ(labels[i].text, c.text) << i;
        EXPECT_EQ(labels[i].twips, QPoint(c.xTwips, c.yTwips)) << i;
        EXPECT_EQ(labels[i].pixels, QPoint(c.xPixels, c.yPixels)) << i;
    }
}

// The main window's client area: 702 x 493 pixels, light cyan.
class AxisLabelsDrawn : public ::testing::TestWithParam<QColor> {
  protected:
    void SetUp() override {
        font = QFont(QString::fromUtf8(look::kGothic));
        font.setPointSizeF(14.25);
        image = QImage(702, 493, QImage::Format_RGB32);
        image.fill(kWindow);
    }

    void Draw(const QColor& text) {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(text);
        DrawAxisLabels(p);
    }

    // Where each label's text cell lies when its top-left is the print position.
    QRect Box(const LabelCase& c) const {
        const QFontMetrics fm(font, &image);
        return QRect(QPoint(c.xPixels, c.yPixels),
                     QSize(fm.horizontalAdvance(QString::fromLatin1(c.text)), fm.height()));
    }

    static constexpr QColor kWindow{128, 255, 255};
    QFont font;
    QImage image;
};

TEST_P(AxisLabelsDrawn, TextOfEachLabelLiesInItsBoxAndNowhereElse) {
    const QColor text = GetParam();
    Draw(text);
    SaveGrab(image, QStringLiteral("labels-%1").arg(text.name().mid(1)));

    // Near the pen's colour, allowing for smoothed glyph edges.
    const auto inked = [&](QColor p) {
        return std::abs(p.red() - text.red()) + std::abs(p.green() - text.green()) +
                   std::abs(p.blue() - text.blue()) <
               60;
    };
    QRegion boxes;
    for (const LabelCase& c : kLabels) {
        const QRect box = Box(c);
        boxes += box;
        EXPECT_GT(CountPixels(image.copy(box), inked), 10)
            << c.text << " at " << c.xPixels << "," << c.yPixels;
        // The leading blank: the digits start right of the print position.
        const QFontMetrics fm(font, &image);
        EXPECT_EQ(
            CountPixels(image.copy(box.x(), box.y(), fm.horizontalAdvance(' ') / 2, box.height()),
                        [&](QColor p) { return p != kWindow; }),
            0)
            << c.text;
    }
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!boxes.contains(QPoint(x, y)) && image.pixelColor(x, y) != kWindow) ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
}

// The window's usual text colour, and one that no glyph edge could fake.
INSTANTIATE_TEST_SUITE_P(TextColours, AxisLabelsDrawn,
                         ::testing::Values(QColor(0, 0, 0), QColor(200, 0, 120)),
                         [](const auto& info) {
                             return h8::test::CaseName(info.param.name().toStdString());
                         });

}  // namespace
}  // namespace h8::chart
