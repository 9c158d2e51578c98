/*
 * Runs one modal showing of the settings window and connects it to the menu and to the link's own
 * opening of the port. Each showing has fresh logic, so a cancel does not carry over to the next.
 */
#include "dialogs/SettingsDialog.h"

#include "dialogs/PortList.h"
#include "dialogs/Rsset32.h"
#include "dialogs/Rsset32Logic.h"
#include "serial/CommLink.h"

namespace h8::dialogs {

bool ShowSettingsDialog(serial::CommLink& link, platform::OperatorPrompt& prompt,
                        const serial::ComPortMap& ports, QWidget* parent) {
    // Declared before the dialog, which refers to it until destroyed.
    Rsset32Logic logic(link, prompt);
    Rsset32 dialog(
        logic, [&ports] { return ListSerialPorts(ports); }, parent);
    dialog.exec();
    // Asked of the logic, since exec returns the same code for every reject.
    return logic.SettingsCancelled();
}

void MenuCommSettings(serial::CommLink& link, platform::OperatorPrompt& prompt,
                      const serial::ComPortMap& ports, QWidget* parent,
                      const std::function<void()>& stopTimer,
                      const std::function<void()>& startTimer) {
    // The timer is started again after a cancel too; an empty function is skipped.
    if (stopTimer) stopTimer();
    // The cancelled result belongs to this showing alone and goes with it.
    if (!ShowSettingsDialog(link, prompt, ports, parent)) link.OpenCommPort();
    if (startTimer) startTimer();
}

void InstallSettingsDialog(serial::CommLink& link, platform::OperatorPrompt& prompt,
                           const serial::ComPortMap& ports, QWidget* parent) {
    link.SetSettingsDialog(
        [&link, &prompt, &ports, parent] { ShowSettingsDialog(link, prompt, ports, parent); });
}

}  // namespace h8::dialogs
