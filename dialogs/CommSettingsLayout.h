#pragma once

#include <array>

#include "look/ControlPlace.h"

namespace h8::dialogs {

// The settings dialog Rsset32 as designed: its controls by objectName, text,
// place and size in twips; all in the dialog's 9.75 pt ＭＳ Ｐゴシック.
using look::ControlPlace;

inline constexpr int kClientWidthTwips = 3615;
inline constexpr int kClientHeightTwips = 3060;

inline constexpr std::array<ControlPlace, 6> kLabels = {{
    {"Label1(6)", "通信速度", 150, 60, 825, 225},
    {"Label1(5)", "データ長", 1380, 60, 795, 225},
    {"Label1(4)", "ｽﾄｯﾌﾟﾋﾞｯﾄ", 2610, 60, 915, 225},
    {"Label1(3)", "パリティ", 180, 750, 735, 255},
    {"Label1(2)", "ポート", 1470, 780, 615, 225},
    {"Label1(0)", "X制御", 2730, 750, 555, 255},
}};

// RSSet(0) .. RSSet(5): speed, data bits, stop bits, parity, port, flow control.
inline constexpr std::array<ControlPlace, 6> kLists = {{
    {"RSSet(0)", nullptr, 60, 330, 1035, 315},
    {"RSSet(1)", nullptr, 1290, 330, 1035, 315},
    {"RSSet(2)", nullptr, 2520, 330, 1035, 315},
    {"RSSet(3)", nullptr, 60, 1050, 1035, 315},
    {"RSSet(4)", nullptr, 1290, 1050, 1035, 315},
    {"RSSet(5)", nullptr, 2490, 1050, 1035, 315},
}};

// Text1 lists the serial ports present; CmdSet(0) is 設定, Cancel ｷｬﾝｾﾙ.
inline constexpr ControlPlace kPortsBox = {"Text1", "Text1", 30, 1500, 3495, 1095};
inline constexpr ControlPlace kSetButton = {"CmdSet(0)", "設定", 1980, 2670, 690, 330};
inline constexpr ControlPlace kCancelButton = {"Cancel", "ｷｬﾝｾﾙ", 2760, 2670, 765, 330};

}  // namespace h8::dialogs
