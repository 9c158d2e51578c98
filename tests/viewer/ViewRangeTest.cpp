#include <gtest/gtest.h>

#include <cmath>

#include "viewer/ViewRange.h"

namespace h8::viewer {
namespace {

// A record of 1000 s (ms) with values 0..800.
ViewRange Fresh() {
    ViewRange v;
    v.SetExtent({0, 1'000'000}, {0, 800});
    v.ShowAll();
    return v;
}

TEST(ViewRange, ZoomAndPanActOnTheChosenAxesAboutTheAnchor) {
    struct Case {
        const char* name;
        void (*act)(ViewRange&);
        Span time;
        bool autoValues;
        Span values;  // checked when not auto
    };
    const Case cases[] = {
        {"time zoom in about the middle",
         [](ViewRange& v) { v.Zoom(0.5, 500'000, 400, Axes::Time); },
         {250'000, 750'000},
         true,
         {}},
        {"time zoom about the left quarter keeps it in place",
         [](ViewRange& v) { v.Zoom(0.5, 250'000, 400, Axes::Time); },
         {125'000, 625'000},
         true,
         {}},
        {"value zoom leaves time, fixes the values",
         [](ViewRange& v) {
             v.SetFixedValues({0, 800});
             v.Zoom(0.5, 0, 200, Axes::Value);
         },
         {0, 1'000'000},
         false,
         {100, 500}},
        {"both axes",
         [](ViewRange& v) {
             v.SetFixedValues({0, 800});
             v.Zoom(0.1, 1'000'000, 800, Axes::Both);
         },
         {900'000, 1'000'000},
         false,
         {720, 800}},
        {"zoom out stops at all of it",
         [](ViewRange& v) {
             v.Zoom(0.5, 500'000, 0, Axes::Time);
             v.Zoom(10, 100'000, 0, Axes::Time);
         },
         {0, 1'000'000},
         true,
         {}},
        {"zoom in stops at the smallest width",
         [](ViewRange& v) { v.Zoom(1e-9, 500'000, 0, Axes::Time); },
         {500'000 - ViewRange::kMinTimeWidth / 2, 500'000 + ViewRange::kMinTimeWidth / 2},
         true,
         {}},
        {"pan right by a tenth",
         [](ViewRange& v) {
             v.Zoom(0.5, 500'000, 0, Axes::Time);
             v.Pan(0.1, 0);
         },
         {300'000, 800'000},
         true,
         {}},
        {"pan stops at the record's end",
         [](ViewRange& v) {
             v.Zoom(0.5, 500'000, 0, Axes::Time);
             v.Pan(3, 0);
         },
         {500'000, 1'000'000},
         true,
         {}},
        {"pan stops at its start",
         [](ViewRange& v) {
             v.Zoom(0.5, 500'000, 0, Axes::Time);
             v.Pan(-3, 0);
         },
         {0, 500'000},
         true,
         {}},
        {"values pan freely, fixed after",
         [](ViewRange& v) {
             v.SetFixedValues({0, 800});
             v.Pan(0, -0.25);
         },
         {0, 1'000'000},
         false,
         {-200, 600}},
        {"box zoom, corners in any order",
         [](ViewRange& v) {
             v.ZoomTo({600'000, 400'000}, {300, 100});
         },
         {400'000, 600'000},
         false,
         {100, 300}},
        {"back to all after zooms",
         [](ViewRange& v) {
             v.ZoomTo({1, 2}, {3, 4});
             v.ShowAll();
         },
         {0, 1'000'000},
         true,
         {}},
        {"a zoom factor that is no number does nothing",
         [](ViewRange& v) { v.Zoom(std::nan(""), 1, 1, Axes::Both); },
         {0, 1'000'000},
         true,
         {}},
    };
    for (const Case& c : cases) {
        ViewRange v = Fresh();
        c.act(v);
        EXPECT_DOUBLE_EQ(v.Time().lo, c.time.lo) << c.name;
        EXPECT_DOUBLE_EQ(v.Time().hi, c.time.hi) << c.name;
        EXPECT_EQ(v.AutoValues(), c.autoValues) << c.name;
        if (!c.autoValues) {
            EXPECT_DOUBLE_EQ(v.Values().lo, c.values.lo) << c.name;
            EXPECT_DOUBLE_EQ(v.Values().hi, c.values.hi) << c.name;
        }
    }
}

TEST(ViewRange, AutoValuesFitWhatIsShownWithAMarginFixedOnesStay) {
    ViewRange v = Fresh();
    v.FitValues({100, 300});
    EXPECT_DOUBLE_EQ(v.Values().lo, 90);
    EXPECT_DOUBLE_EQ(v.Values().hi, 310);
    // A flat line still gets a visible span.
    v.FitValues({500, 500});
    EXPECT_GE(v.Values().Width(), ViewRange::kMinValueWidth);
    EXPECT_TRUE(v.Values().Contains(500));
    v.SetFixedValues({0, 50});
    v.FitValues({100, 300});
    EXPECT_EQ(v.Values(), (Span{0, 50}));
}

TEST(ViewRange, AGrowingRecordMovesAViewOfItsEndAndLeavesAnEarlierViewWhereItIs) {
    struct Case {
        const char* name;
        void (*act)(ViewRange&);
        Span after;  // the time shown once the extent grew to 1'100'000
    };
    const Case cases[] = {
        {"all stays all", [](ViewRange&) {}, {0, 1'100'000}},
        {"the end, zoomed, slides along",
         [](ViewRange& v) {
             v.ZoomTo({900'000, 1'000'000}, {0, 1});
         },
         {1'000'000, 1'100'000}},
        {"an earlier part stays",
         [](ViewRange& v) {
             v.ZoomTo({100'000, 200'000}, {0, 1});
         },
         {100'000, 200'000}},
    };
    for (const Case& c : cases) {
        ViewRange v = Fresh();
        c.act(v);
        v.SetExtent({0, 1'100'000}, {0, 800});
        EXPECT_EQ(v.Time(), c.after) << c.name;
    }
}

TEST(PlotMapping, PixelsAndDataUnitsRoundTripAndValuesGrowUpwards) {
    const PlotMapping m{64, 20, 1000, 400, {0, 10'000}, {0, 800}};
    EXPECT_DOUBLE_EQ(m.X(0), 64);
    EXPECT_DOUBLE_EQ(m.X(10'000), 1064);
    EXPECT_DOUBLE_EQ(m.Y(800), 20);
    EXPECT_DOUBLE_EQ(m.Y(0), 420);
    for (const double x : {64.0, 100.5, 1064.0}) EXPECT_DOUBLE_EQ(m.X(m.TimeAt(x)), x);
    for (const double y : {20.0, 77.25, 420.0}) EXPECT_NEAR(m.Y(m.ValueAt(y)), y, 1e-9);
}

}  // namespace
}  // namespace h8::viewer
