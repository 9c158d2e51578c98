#include <gtest/gtest.h>

#include <QApplication>

#include "look/Fonts.h"

// Every test executable gets a QApplication on the offscreen platform, so
// widget tests run without a display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    h8::look::InstallFontSubstitutions();
    return RUN_ALL_TESTS();
}
