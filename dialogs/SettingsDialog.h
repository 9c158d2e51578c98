#pragma once

#include <functional>

class QWidget;

namespace h8::serial {
class CommLink;
class ComPortMap;
}  // namespace h8::serial
namespace h8::platform {
class OperatorPrompt;
}

namespace h8::dialogs {

// Shows Rsset32 modally over `parent` and returns once it has closed.
// True when this showing ended through ｷｬﾝｾﾙ (SettingsCancelled).
bool ShowSettingsDialog(serial::CommLink& link, platform::OperatorPrompt& prompt,
                        const serial::ComPortMap& ports, QWidget* parent);

// The menu entry "通信条件設定(&C)": the monitoring timer is stopped while
// the dialog shows and the port reopens, unless the showing was cancelled.
void MenuCommSettings(serial::CommLink& link, platform::OperatorPrompt& prompt,
                      const serial::ComPortMap& ports, QWidget* parent,
                      const std::function<void()>& stopTimer,
                      const std::function<void()>& startTimer);

// Lets the port opener show the dialog when the operator declines to force
// the port open.  Everything passed must outlive `link`'s use of it.
void InstallSettingsDialog(serial::CommLink& link, platform::OperatorPrompt& prompt,
                           const serial::ComPortMap& ports, QWidget* parent);

}  // namespace h8::dialogs
