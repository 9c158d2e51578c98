#pragma once

#include <functional>

#include "serial/CommSettings.h"

namespace h8::settings {
class IniFile;
}
namespace h8::platform {
class OperatorPrompt;
class ProcessExit;
}  // namespace h8::platform
namespace h8::serial {
class CommLink;
}

namespace h8::session {

// The operator's side of opening and closing the port: the prompts, the
// settings dialog when the port cannot be opened, the end of the program
// when it cannot be initialised, and the record of the handle in Mon0.ini.
// What comes next after each attempt is NextOpenStep's decision.
class PortOpener {
  public:
    // Shows the settings dialog over `settings`, which it may change.
    using ShowDialog = std::function<void(serial::CommSettings& settings)>;

    PortOpener(serial::CommLink& link, settings::IniFile& ini, platform::OperatorPrompt& prompt,
               platform::ProcessExit& exit);

    // Opens and configures the port `settings` name.  While the device does
    // not open the operator is asked whether to force it; No shows the
    // dialog and tries again with what it left in `settings`.  True when the
    // port is open.
    bool OpenCommPort(serial::CommSettings& settings, const ShowDialog& showDialog);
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
    platform::ProcessExit& exit_;
};

}  // namespace h8::session
