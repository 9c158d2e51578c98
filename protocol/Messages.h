#pragma once

#include <QString>

namespace h8::protocol {

// The operator's texts of the parameter command and the data log.

// The box labels, in box order; a failing box is named by its label.
inline constexpr const char* kBoxLabels[4] = {"設定温度", "P", "I", "D"};

// "<label>の値が正しくありません。"; for the disabled D box the operator is
// also told where its value comes from, since it cannot be typed.
QString InvalidValueMessage(int box);

// Shown without stopping the monitoring when ddd.dat cannot be appended to.
inline constexpr const char* kDataLogWriteFailed = "データファイル ddd.dat に書き込めません。";

}  // namespace h8::protocol
