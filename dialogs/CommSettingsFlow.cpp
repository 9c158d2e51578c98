/*
 * Carries the settings dialog through to the serial port: shows it, writes the outcome back, tells
 * the transmitter and has the port opened with the new settings. MenuCommSettings runs the whole
 * sequence and holds reception paused meanwhile. Both it and the callback given to the opener go
 * through Show, so the write-back and the notice to the transmitter happen the same way for each.
 */
#include "dialogs/CommSettingsFlow.h"

#include "dialogs/CommSettingsChoices.h"
#include "dialogs/CommSettingsDialog.h"
#include "dialogs/PortList.h"
#include "platform/DiagnosticLog.h"
#include "platform/OperatorPrompt.h"
#include "serial/CommLink.h"
#include "serial/Messages.h"
#include "serial/PortOpener.h"
#include "serial/Transmitter.h"

namespace h8::dialogs {

CommSettingsResult ShowCommSettingsDialog(const serial::CommSettings& current, bool portOpen,
                                          const std::function<void()>& closePort,
                                          platform::OperatorPrompt& prompt,
                                          const serial::ComPortMap& ports, QWidget* parent) {
    CommSettingsChoices choices(current, portOpen, closePort, prompt);
    CommSettingsDialog dialog(
        choices, [&ports] { return ListSerialPorts(ports); }, parent);
    dialog.exec();
    return {choices.Settings(), choices.Accepted(), choices.SettingsCancelled()};
}

CommSettingsFlow::CommSettingsFlow(serial::CommSettings& settings, serial::CommLink& link,
                                   serial::PortOpener& opener, serial::Transmitter& transmitter,
                                   platform::OperatorPrompt& prompt,
                                   const serial::ComPortMap& ports, QWidget* parent)
    : settings_(settings),
      link_(link),
      opener_(opener),
      transmitter_(transmitter),
      prompt_(prompt),
      ports_(ports),
      parent_(parent) {}

// The callback lets the opener bring up the dialog itself; Show writes into the settings object it
// is handed, so the changes are there when the callback returns.
bool CommSettingsFlow::OpenCommPort() {
    return opener_.OpenCommPort(settings_, [this](serial::CommSettings& s) { Show(s); });
}

CommSettingsResult CommSettingsFlow::Show(serial::CommSettings& settings) {
    const CommSettingsResult result = ShowCommSettingsDialog(
        settings, link_.PortOpen(), [this] { opener_.CloseForNewSettings(); }, prompt_, ports_,
        parent_);
    // Copied back even when nothing was accepted, because a refused 設定 has already taken its
    // selections; the transmitter hears only of an accepted showing, and after the settings are in
    // place.
    settings = result.settings;
    if (result.accepted) transmitter_.SettingsAccepted();
    return result;
}

CommSettingsResult CommSettingsFlow::MenuCommSettings() {
    // The earlier state is put back at the end instead of simply switching the pause off, so a
    // pause already in force before this call stays in force.
    const bool wasPaused = link_.ReceivePaused();
    link_.SetReceivePaused(true);
    // The cancelled result belongs to this showing alone and goes with it.
    CommSettingsResult result = Show(settings_);
    // "Already open" has been told by the opener itself.
    if (!result.cancelled && !OpenCommPort() && !link_.PortOpen()) {
        result.reopenFailed = true;
        // In the log before the box, which may stay up unanswered.
        platform::Diagnose(serial::ComPortName(settings_.comPort) +
                           ": the port did not open again after the settings dialog; nothing is "
                           "received until it is opened through 通信条件設定");
        prompt_.Ask(QString::fromUtf8(serial::messages::kOpenFailed), platform::Buttons::Ok,
                    platform::Icon::Exclamation);
    }
    link_.SetReceivePaused(wasPaused);
    return result;
}

}  // namespace h8::dialogs
