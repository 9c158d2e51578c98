#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "dialogs/CommSettingsChoices.h"
#include "serial/CommSettings.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace h8::serial {
class ComPortMap;
}

namespace h8::dialogs {

// The window of the RS-232 settings dialog (objectName Rsset32): shows what
// CommSettingsChoices loads and forwards the two buttons.  Built afresh for
// every showing.
class CommSettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    // Loads at once: the lists from `choices`, Text1 from `listPorts`.
    CommSettingsDialog(CommSettingsChoices& choices, const std::function<QString()>& listPorts,
                       QWidget* parent = nullptr);

    Selections CurrentSelections() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnSet();
    void OnCancel();

    CommSettingsChoices& choices_;
    std::array<QComboBox*, kListCount> lists_{};
    QPlainTextEdit* portsBox_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// How one showing of CommSettingsDialog ended.
struct CommSettingsResult {
    serial::CommSettings settings;  // as the showing left them
    bool accepted = false;          // 設定 accepted: the port was closed if it was open
    bool cancelled = false;         // ended through ｷｬﾝｾﾙ (SettingsCancelled)
};

// Shows CommSettingsDialog modally over `parent` for `current` and returns
// how it ended once it has closed; the caller takes the settings.
// `portOpen` tells whether the port is open; 設定 then closes it through
// `closePort`.  `portNotChanged` tells the operator why 設定 was refused.
CommSettingsResult ShowCommSettingsDialog(const serial::CommSettings& current, bool portOpen,
                                          const std::function<void()>& closePort,
                                          const std::function<void()>& portNotChanged,
                                          const serial::ComPortMap& ports, QWidget* parent);

}  // namespace h8::dialogs
