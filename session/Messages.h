#pragma once

#include <QString>
#include <cstdint>

// Every text the operator is shown in a message box, each defined once.
namespace h8::session::messages {

// Start-up.
inline constexpr const char* kAlreadyRunning = "すでに起動されています。";
inline constexpr const char* kPortOpenFailed = "通信ポートのオープンに失敗しました。";

// The serial port: opening, closing, writing.
inline constexpr const char* kAlreadyOpen = "ポートはすでにオープンされています。";
inline constexpr const char* kCannotOpenForce =
    "設定のポートを開くことが出来ません。強制的に開きますか？";
inline constexpr const char* kInitFailed = "通信ポートの初期化に失敗しました";
inline constexpr const char* kCloseFailed = "通信ポートのクローズに失敗しました。";
inline constexpr const char* kDeviceCheck =
    "制御機器は正常に接続されていますか？実行を続行しますか？";

// The settings dialog's 設定 with the port closed and the port unchanged.
inline constexpr const char* kPortNotChanged = "ポート番号が変更されていません";

// The parameter boxes' labels, in box order; a failing box is named by its label.
inline constexpr const char* kBoxLabels[4] = {"設定温度", "P", "I", "D"};

// "<label>の値が正しくありません。"; for the disabled D box the operator is
// also told where its value comes from, since it cannot be typed.
QString InvalidValueMessage(int box);

// Shown without stopping the monitoring when ddd.dat cannot be appended to.
inline constexpr const char* kDataLogWriteFailed = "データファイル ddd.dat に書き込めません。";

// The way out's word on lines `file` (ddd.dat, ddd.csv) did not take: the
// file they were saved in instead, or that they are only in the log and on
// stderr.
QString RescuedLinesMessage(const QString& file, std::uint64_t lines, const QString& rescueFile);
QString UnsavedLinesMessage(const QString& file, std::uint64_t lines);

}  // namespace h8::session::messages
