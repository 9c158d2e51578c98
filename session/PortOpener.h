#pragma once

#include <functional>

#include "serial/CommSettings.h"

namespace h8::settings {
class IniFile;
}
namespace h8::platform {
class OperatorPrompt;
}
namespace h8::serial {
class CommLink;
}

namespace h8::session {

// How OpenCommPort ended.
enum class OpenOutcome {
    Opened,       // the port is open
    AlreadyOpen,  // it was open before: nothing changed, the operator has been told
    NotOpened,    // the line was refused and the device closed again, unsaid
    // The port could not be set up; the operator has been told, and the
    // program ends (ExitStatus::PortNotInitialised) without saving.
    SetUpFailed,
};

// The operator's side of opening and closing the port: the prompts, the
// settings dialog when the port cannot be opened, the outcome that ends the
// program when it cannot be initialised, and the record of the handle in
// Mon0.ini.  What comes next after each attempt is NextOpenStep's decision.
class PortOpener {
  public:
    // Shows the settings dialog over `current` and returns the settings the
    // showing left.
    using ShowDialog = std::function<serial::CommSettings(const serial::CommSettings& current)>;

    PortOpener(serial::CommLink& link, settings::IniFile& ini, platform::OperatorPrompt& prompt);

    // Opens and configures the port `settings` name.  While the device does
    // not open the operator is asked whether to force it; No shows the
    // dialog, takes what it left into `settings` and tries again.
    OpenOutcome OpenCommPort(serial::CommSettings& settings, const ShowDialog& showDialog);
    // One attempt with `settings`, asking nothing (the reconnect's); true
    // when the port is open.
    bool ReopenQuietly(const serial::CommSettings& settings);
    // Closes an open port; a failed close is reported and the port stays open.
    void CloseCommPort();
    // Closes the port for new line settings: a failed close is reported, and
    // the port counts as closed all the same.
    void CloseForNewSettings();
    // CloseCommPort, then the eight keys of "COM" (written whatever the close did).
    void SaveCommSettings(const serial::CommSettings& settings);

  private:
    // [COM] hCommDev: the handle of the last attempt, the one place it is written.
    void RecordHandle();

    serial::CommLink& link_;
    settings::IniFile& ini_;
    platform::OperatorPrompt& prompt_;
};

}  // namespace h8::session
