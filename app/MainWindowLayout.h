#pragma once

#include <array>

#include "look/ControlPlace.h"
#include "session/Messages.h"

namespace h8::app {

// The operator's panel PID as designed: its controls by objectName, text,
// place and size in twips and font size; the face is the client area's
// ＭＳ ゴシック, 14.25 pt where no size is given.
using look::ControlPlace;

inline constexpr int kClientWidthTwips = 10530;
inline constexpr int kClientHeightTwips = 7395;
inline constexpr double kClientPoints = 14.25;

// Label3(0..3) name the boxes Text2(0..3): set temperature, P, I, D.
inline constexpr std::array<ControlPlace, 4> kParamLabels = {{
    {"Label3(0)", session::messages::kBoxLabels[0], 240, 120, 1335, 345, kClientPoints, true},
    {"Label3(1)", session::messages::kBoxLabels[1], 2400, 120, 375, 345, kClientPoints, true},
    {"Label3(2)", session::messages::kBoxLabels[2], 3840, 120, 495, 345, kClientPoints, true},
    {"Label3(3)", session::messages::kBoxLabels[3], 5400, 120, 495, 345, kClientPoints, true},
}};

// The parameter boxes with their texts before Mon0.ini is read; Text2(3)
// stays disabled.
inline constexpr std::array<ControlPlace, 4> kParamBoxes = {{
    {"Text2(0)", "200", 120, 480, 1455, 420},
    {"Text2(1)", "0.008", 1680, 480, 1455, 420},
    {"Text2(2)", "0.00001", 3240, 480, 1455, 420},
    {"Text2(3)", "0", 4800, 480, 1455, 420},
}};

// Command1 (設定) sends the parameters, End ends the program, Command6(7)
// (CLS) clears the chart's points.
inline constexpr ControlPlace kSetButton = {"Command1", "設定", 6480, 480, 975, 435, 12};
inline constexpr ControlPlace kEndButton = {"End", "END", 9360, 120, 975, 435, 12};
inline constexpr ControlPlace kClsButton = {"Command6(7)", "CLS", 9360, 720, 915, 300, 9.75};

// P1, the chart, sizes itself (9615 x 5175 twips); Text1(9) shows the last
// frame received.
inline constexpr ControlPlace kChart = {"P1", nullptr, 720, 1200};
inline constexpr ControlPlace kMonitorBox = {"Text1(9)", "", 120, 6840, 10185, 420};

}  // namespace h8::app
