#pragma once

// The operator's messages of the serial link, each defined once.
namespace h8::serial::messages {

inline constexpr const char* kAlreadyOpen = "ポートはすでにオープンされています。";
inline constexpr const char* kCannotOpenForce =
    "設定のポートを開くことが出来ません。強制的に開きますか？";
inline constexpr const char* kOpenFailed = "通信ポートのオープンに失敗しました。";
inline constexpr const char* kInitFailed = "通信ポートの初期化に失敗しました";
inline constexpr const char* kCloseFailed = "通信ポートのクローズに失敗しました。";
inline constexpr const char* kDeviceCheck =
    "制御機器は正常に接続されていますか？実行を続行しますか？";

}  // namespace h8::serial::messages
