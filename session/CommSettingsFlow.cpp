#include "session/CommSettingsFlow.h"

#include "platform/Diagnostics.h"
#include "platform/OperatorPrompt.h"
#include "serial/CommLink.h"
#include "session/Messages.h"
#include "session/PortOpener.h"
#include "session/Transmitter.h"

namespace h8::session {

std::function<void()> PortNotChangedNotice(platform::OperatorPrompt& prompt) {
    return [&prompt] {
        prompt.Ask(QString::fromUtf8(messages::kPortNotChanged), platform::Buttons::Ok,
                   platform::Icon::None);
    };
}

CommSettingsFlow::CommSettingsFlow(serial::CommSettings& settings, serial::CommLink& link,
                                   PortOpener& opener, Transmitter& transmitter,
                                   platform::OperatorPrompt& prompt,
                                   const serial::ComPortMap& ports, QWidget* parent)
    : settings_(settings),
      link_(link),
      opener_(opener),
      transmitter_(transmitter),
      prompt_(prompt),
      ports_(ports),
      parent_(parent) {}

OpenOutcome CommSettingsFlow::OpenCommPort() {
    return opener_.OpenCommPort(
        settings_, [this](const serial::CommSettings& current) { return Show(current).settings; });
}

dialogs::CommSettingsResult CommSettingsFlow::Show(const serial::CommSettings& current) {
    const dialogs::CommSettingsResult result = dialogs::ShowCommSettingsDialog(
        current, link_.PortOpen(),
        [this] {
            const bool wasOpen = link_.PortOpen();
            opener_.CloseForNewSettings();
            if (wasOpen && closed_) closed_();
        },
        PortNotChangedNotice(prompt_), ports_, parent_);
    if (result.accepted) transmitter_.SettingsAccepted();
    return result;
}

MenuOutcome CommSettingsFlow::MenuCommSettings() {
    // The cancelled result belongs to this showing alone and goes with it.
    MenuOutcome outcome{Show(settings_), std::nullopt};
    settings_ = outcome.showing.settings;
    if (outcome.showing.cancelled) return outcome;
    // "Already open" has been told by the opener itself.
    outcome.reopen = OpenCommPort();
    // The program ends with it: nothing more is done.
    if (outcome.reopen == OpenOutcome::SetUpFailed) return outcome;
    if (outcome.reopen == OpenOutcome::NotOpened) {
        // In the log before the box, which may stay up unanswered.
        platform::Diagnose(serial::ComPortName(settings_.comPort) +
                           ": the port did not open again after the settings dialog; nothing is "
                           "received until it is opened through 通信条件設定");
        prompt_.Ask(QString::fromUtf8(messages::kPortOpenFailed), platform::Buttons::Ok,
                    platform::Icon::Exclamation);
    }
    return outcome;
}

}  // namespace h8::session
