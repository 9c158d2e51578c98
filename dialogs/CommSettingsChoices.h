#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include <functional>

#include "serial/CommSettings.h"

namespace h8::dialogs {

// The six lists RSSet(0) .. RSSet(5), in that order.
inline constexpr int kListCount = 6;
enum List : int { kBaudRate = 0, kDataSize, kStopBit, kParity, kComPort, kXFlow };

// The position selected in each list; -1 is no selection.
using Selections = std::array<int, kListCount>;

// The entries of RSSet(list), position by position.
const QStringList& ListEntries(int list);

// The positions that show `settings`; a value that is no position of its
// list shows that list with nothing selected.
Selections SelectionsFor(const serial::CommSettings& settings);

// What the dialog decides, without the window: one object per showing.  It
// works on a copy of the settings and hands them back; the port is closed
// through `closePort`, which reports its own failure, and a 設定 refused for
// an unchanged port is told through `portNotChanged` (the dialog stays).
class CommSettingsChoices {
  public:
    CommSettingsChoices(const serial::CommSettings& current, bool portOpen,
                        std::function<void()> closePort, std::function<void()> portNotChanged);

    // Loading: the positions to select; remembers comPort as SavedPortIndex.
    Selections Load();

    // 設定: takes the selections into CommSettings and closes an open port.
    // A list without a selection (-1) keeps the value loaded for it, so a
    // stored value that no list shows is never replaced by one nobody chose.
    // False when the dialog has to stay open (port closed and unchanged).
    bool Set(const Selections& selections);

    // ｷｬﾝｾﾙ: nothing is taken.
    void Cancel() { settingsCancelled_ = true; }

    // The settings as this showing leaves them: what an earlier 設定 took
    // stays taken also when the showing ends otherwise.
    const serial::CommSettings& Settings() const { return settings_; }
    // 設定 was accepted: new settings, the port closed.
    bool Accepted() const { return accepted_; }
    bool SettingsCancelled() const { return settingsCancelled_; }
    std::int16_t SavedPortIndex() const { return savedPortIndex_; }

  private:
    serial::CommSettings settings_;
    bool portOpen_;
    std::function<void()> closePort_;
    std::function<void()> portNotChanged_;
    serial::CommSettings loaded_{};
    bool accepted_ = false;
    std::int16_t savedPortIndex_ = 0;
    bool settingsCancelled_ = false;
};

}  // namespace h8::dialogs
