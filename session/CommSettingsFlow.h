#pragma once

#include <functional>
#include <optional>

#include "dialogs/CommSettingsDialog.h"
#include "serial/CommSettings.h"
#include "session/PortOpener.h"

class QWidget;

namespace h8::serial {
class CommLink;
class ComPortMap;
}  // namespace h8::serial
namespace h8::platform {
class OperatorPrompt;
}

namespace h8::session {

class Transmitter;

// What tells the operator that 設定 was refused for an unchanged port.
std::function<void()> PortNotChangedNotice(platform::OperatorPrompt& prompt);

// How the menu entry ended: its showing of the dialog, and the reopen after
// it (none after a cancelled showing).  A reopen that left the port closed
// (NotOpened) has been told to the operator, in a box and a diagnostic line;
// SetUpFailed ends the program.
struct MenuOutcome {
    dialogs::CommSettingsResult showing;
    std::optional<OpenOutcome> reopen;
};

// The settings dialog as the program uses it, over the line settings the
// program holds: shown by the port opener when the port cannot be opened,
// and by the menu entry "通信条件設定(&C)".  Each showing hands back what it
// left, and this applies it to the settings held; accepted settings let
// transmissions go out again.  Everything passed must outlive this object.
class CommSettingsFlow {
  public:
    CommSettingsFlow(serial::CommSettings& settings, serial::CommLink& link, PortOpener& opener,
                     Transmitter& transmitter, platform::OperatorPrompt& prompt,
                     const serial::ComPortMap& ports, QWidget* parent);

    // OpenCommPort with this dialog on the opener's retry path.
    OpenOutcome OpenCommPort();
    // The menu entry: frames go on being received while the dialog is up
    // (it is modal for the operator only); its 設定 closes the port, and
    // unless the showing was cancelled the port opens again with the new
    // settings.  A reopen that leaves the port closed is told to the
    // operator, since nothing is received from then on.  After a reopen
    // that could not set the port up nothing more is done: the program ends.
    MenuOutcome MenuCommSettings();
    // Told when the dialog's 設定 has closed a port that was open.
    void SetOnClosedForNewSettings(std::function<void()> closed) { closed_ = std::move(closed); }

  private:
    // One showing over `current`; returns how it ended, with the settings it
    // left for the caller to take.
    dialogs::CommSettingsResult Show(const serial::CommSettings& current);

    serial::CommSettings& settings_;
    serial::CommLink& link_;
    PortOpener& opener_;
    Transmitter& transmitter_;
    platform::OperatorPrompt& prompt_;
    const serial::ComPortMap& ports_;
    QWidget* parent_;
    std::function<void()> closed_;
};

}  // namespace h8::session
