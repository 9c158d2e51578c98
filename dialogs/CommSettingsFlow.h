#pragma once

#include <functional>

#include "serial/CommSettings.h"

class QWidget;

namespace h8::serial {
class CommLink;
class ComPortMap;
class PortOpener;
class Transmitter;
}  // namespace h8::serial
namespace h8::platform {
class OperatorPrompt;
}

namespace h8::dialogs {

// How one showing of CommSettingsDialog ended.
struct CommSettingsResult {
    serial::CommSettings settings;  // as the showing left them
    bool accepted = false;          // 設定 accepted: the port was closed if it was open
    bool cancelled = false;         // ended through ｷｬﾝｾﾙ (SettingsCancelled)
    // The menu's reopen after the showing left the port closed (the
    // operator has been told, in a box and a diagnostic line).
    bool reopenFailed = false;
};

// Shows CommSettingsDialog modally over `parent` for `current` and returns
// once it has closed.  `portOpen` tells whether the port is open; 設定 then
// closes it through `closePort`.
CommSettingsResult ShowCommSettingsDialog(const serial::CommSettings& current, bool portOpen,
                                          const std::function<void()>& closePort,
                                          platform::OperatorPrompt& prompt,
                                          const serial::ComPortMap& ports, QWidget* parent);

// The dialog as the program uses it, over the line settings the program
// holds: shown by the port opener when the port cannot be opened, and by the
// menu entry "通信条件設定(&C)".  Accepted settings let transmissions go out
// again.  Everything passed must outlive this object.
class CommSettingsFlow {
  public:
    CommSettingsFlow(serial::CommSettings& settings, serial::CommLink& link,
                     serial::PortOpener& opener, serial::Transmitter& transmitter,
                     platform::OperatorPrompt& prompt, const serial::ComPortMap& ports,
                     QWidget* parent);

    // OpenCommPort with this dialog on the opener's retry path.
    bool OpenCommPort();
    // One showing over `settings`, which take what it left.
    CommSettingsResult Show(serial::CommSettings& settings);
    // The menu entry: nothing is read while the dialog is up; unless the
    // showing was cancelled the port opens again with the new settings.
    // A reopen that leaves the port closed is told to the operator, since
    // nothing is received from then on.  Returns how the showing ended.
    CommSettingsResult MenuCommSettings();

  private:
    serial::CommSettings& settings_;
    serial::CommLink& link_;
    serial::PortOpener& opener_;
    serial::Transmitter& transmitter_;
    platform::OperatorPrompt& prompt_;
    const serial::ComPortMap& ports_;
    QWidget* parent_;
};

}  // namespace h8::dialogs
