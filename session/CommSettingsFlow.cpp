#include "session/CommSettingsFlow.h"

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

bool CommSettingsFlow::OpenCommPort() {
    return opener_.OpenCommPort(settings_, [this](serial::CommSettings& s) { Show(s); });
}

dialogs::CommSettingsResult CommSettingsFlow::Show(serial::CommSettings& settings) {
    const dialogs::CommSettingsResult result = dialogs::ShowCommSettingsDialog(
        settings, link_.PortOpen(), [this] { opener_.CloseForNewSettings(); },
        PortNotChangedNotice(prompt_), ports_, parent_);
    settings = result.settings;
    if (result.accepted) transmitter_.SettingsAccepted();
    return result;
}

dialogs::CommSettingsResult CommSettingsFlow::MenuCommSettings() {
    const bool wasPaused = link_.ReceivePaused();
    link_.SetReceivePaused(true);
    // The cancelled result belongs to this showing alone and goes with it.
    const dialogs::CommSettingsResult result = Show(settings_);
    if (!result.cancelled) OpenCommPort();
    link_.SetReceivePaused(wasPaused);
    return result;
}

}  // namespace h8::session
