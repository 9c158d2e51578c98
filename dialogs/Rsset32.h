#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "dialogs/Rsset32Logic.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace h8::dialogs {

// The window of the RS-232 settings dialog: shows what Rsset32Logic loads
// and forwards the two buttons.  Built afresh for every showing.
class Rsset32 final : public QDialog {
    Q_OBJECT

  public:
    // Loads at once: the lists from `logic`, Text1 from `listPorts`.
    Rsset32(Rsset32Logic& logic, const std::function<QString()>& listPorts,
            QWidget* parent = nullptr);

    Selections CurrentSelections() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnSet();
    void OnCancel();

    Rsset32Logic& logic_;
    std::array<QComboBox*, kListCount> lists_{};
    QPlainTextEdit* text1_ = nullptr;
    QPushButton* cmdSet_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace h8::dialogs
