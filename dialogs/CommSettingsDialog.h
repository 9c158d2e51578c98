#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "dialogs/CommSettingsChoices.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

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

}  // namespace h8::dialogs
