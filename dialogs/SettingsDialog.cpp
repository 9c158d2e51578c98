#include "dialogs/SettingsDialog.h"

#include "dialogs/PortList.h"
#include "dialogs/Rsset32.h"
#include "dialogs/Rsset32Logic.h"
#include "serial/CommLink.h"

namespace h8::dialogs {

bool ShowSettingsDialog(serial::CommLink& link, platform::OperatorPrompt& prompt,
                        const settings::IniFile& ini, QWidget* parent) {
    Rsset32Logic logic(link, prompt);
    Rsset32 dialog(
        logic, [&ini] { return ListSerialPorts(ini); }, parent);
    dialog.exec();
    return logic.SettingsCancelled();
}

void MenuCommSettings(serial::CommLink& link, platform::OperatorPrompt& prompt,
                      const settings::IniFile& ini, QWidget* parent,
                      const std::function<void()>& stopTimer,
                      const std::function<void()>& startTimer) {
    if (stopTimer) stopTimer();
    // The cancelled result belongs to this showing alone and goes with it.
    if (!ShowSettingsDialog(link, prompt, ini, parent)) link.OpenCommPort();
    if (startTimer) startTimer();
}

void InstallSettingsDialog(serial::CommLink& link, platform::OperatorPrompt& prompt,
                           const settings::IniFile& ini, QWidget* parent) {
    link.SetSettingsDialog(
        [&link, &prompt, &ini, parent] { ShowSettingsDialog(link, prompt, ini, parent); });
}

}  // namespace h8::dialogs
