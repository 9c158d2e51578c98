#include <gtest/gtest.h>

#include "viewer/WindowFit.h"

namespace h8::viewer {
namespace {

// A Windows frame: 8-pixel borders, a 31-pixel title bar.
QRect FrameAround(const QRect& client) {
    return client.adjusted(-8, -31, 8, 8);
}

TEST(WindowFit, TheWholeWindowComesOntoTheAvailableScreen) {
    const struct {
        const char* name;
        QRect client, available, expected;
    } cases[] = {
        // 1366x768 with a 40-pixel task bar: the 760-pixel client loses what
        // its frame and the bar take, and the window moves up to the top.
        {"a laptop screen", QRect(8, 54, 1200, 760), QRect(0, 0, 1366, 728),
         QRect(8, 31, 1200, 728 - 39)},
        {"fits: stays", QRect(100, 100, 1200, 760), QRect(0, 0, 1920, 1040),
         QRect(100, 100, 1200, 760)},
        {"off to the right: moves in", QRect(900, 100, 1200, 760), QRect(0, 0, 1920, 1040),
         QRect(1920 - 8 - 1200, 100, 1200, 760)},
        {"too wide and too tall", QRect(8, 31, 1200, 760), QRect(0, 0, 1024, 600),
         QRect(8, 31, 1024 - 16, 600 - 39)},
        {"a second screen to the left", QRect(-1500, 10, 1200, 760), QRect(-1280, 0, 1280, 984),
         QRect(-1272, 31, 1200, 760)},
    };
    for (const auto& c : cases) {
        const QRect fitted = FittedClient(FrameAround(c.client), c.client, c.available);
        EXPECT_EQ(fitted, c.expected) << c.name;
        EXPECT_TRUE(c.available.contains(FrameAround(fitted))) << c.name;
    }
}

}  // namespace
}  // namespace h8::viewer
