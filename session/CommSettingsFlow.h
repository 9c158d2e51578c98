#pragma once

#include <functional>

#include "dialogs/CommSettingsDialog.h"
#include "serial/CommSettings.h"

class QWidget;

namespace h8::serial {
class CommLink;
class ComPortMap;
}  // namespace h8::serial
namespace h8::platform {
class OperatorPrompt;
}

namespace h8::session {

class PortOpener;
class Transmitter;

// What tells the operator that 設定 was refused for an unchanged port.
std::function<void()> PortNotChangedNotice(platform::OperatorPrompt& prompt);

// The settings dialog as the program uses it, over the line settings the
// program holds: shown by the port opener when the port cannot be opened,
// and by the menu entry "通信条件設定(&C)".  The dialog hands back what the
// showing left; this takes it, and accepted settings let transmissions go out
// again.  Everything passed must outlive this object.
class CommSettingsFlow {
  public:
    CommSettingsFlow(serial::CommSettings& settings, serial::CommLink& link, PortOpener& opener,
                     Transmitter& transmitter, platform::OperatorPrompt& prompt,
                     const serial::ComPortMap& ports, QWidget* parent);

    // OpenCommPort with this dialog on the opener's retry path.
    bool OpenCommPort();
    // One showing over `settings`, which take what it left.
    dialogs::CommSettingsResult Show(serial::CommSettings& settings);
    // The menu entry: nothing is read while the dialog is up; unless the
    // showing was cancelled the port opens again with the new settings.
    // A reopen that leaves the port closed is told to the operator, since
    // nothing is received from then on.  Returns how the showing ended.
    dialogs::CommSettingsResult MenuCommSettings();

  private:
    serial::CommSettings& settings_;
    serial::CommLink& link_;
    PortOpener& opener_;
    Transmitter& transmitter_;
    platform::OperatorPrompt& prompt_;
    const serial::ComPortMap& ports_;
    QWidget* parent_;
};

}  // namespace h8::session
