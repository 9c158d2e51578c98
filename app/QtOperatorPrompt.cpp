#include "app/QtOperatorPrompt.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace h8::app {
namespace {

using platform::Answer;
using platform::Buttons;

struct ButtonDef {
    const char* label;  // UTF-8
    Answer answer;
};

constexpr ButtonDef kOk{"OK", Answer::Ok};
constexpr ButtonDef kYes{"はい(&Y)", Answer::Yes};
constexpr ButtonDef kNo{"いいえ(&N)", Answer::No};
constexpr ButtonDef kAbort{"中止(&A)", Answer::Abort};
constexpr ButtonDef kRetry{"再試行(&R)", Answer::Retry};
constexpr ButtonDef kIgnore{"無視(&I)", Answer::Ignore};

std::vector<ButtonDef> DefsFor(Buttons buttons) {
    switch (buttons) {
        case Buttons::YesNo:
            return {kYes, kNo};
        case Buttons::AbortRetryIgnore:
            return {kAbort, kRetry, kIgnore};
        case Buttons::Ok:
            break;
    }
    return {kOk};
}

QMessageBox::Icon IconFor(platform::Icon icon) {
    return icon == platform::Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon;
}

}  // namespace

Answer QtOperatorPrompt::Ask(const QString& text, Buttons buttons, platform::Icon icon) {
    QMessageBox box(IconFor(icon), kAppTitle, text, QMessageBox::NoButton, parent_.data());
    const auto defs = DefsFor(buttons);
    std::vector<std::pair<QAbstractButton*, Answer>> made;
    for (const auto& def : defs) {
        // The question boxes have no Cancel: as on Windows, Esc and the close
        // box do nothing there, so Esc can never stand for Abort or No.  Only
        // a lone OK is also the escape button.
        const auto role = defs.size() == 1 ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
        QPushButton* b = box.addButton(QString::fromUtf8(def.label), role);
        made.emplace_back(b, def.answer);
    }
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    if (defs.size() == 1) box.setEscapeButton(made.front().first);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : made) {
        if (button == clicked) return answer;
    }
    // Not reachable through the keyboard or the close box (see above).  A box
    // torn down from outside takes the answer that ends nothing.
    if (buttons == Buttons::YesNo) return Answer::No;
    if (buttons == Buttons::AbortRetryIgnore) return Answer::Retry;
    return Answer::Ok;
}

void QtOperatorPrompt::Notify(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, kAppTitle, text, QMessageBox::NoButton,
                                parent_.data());
    box->addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace h8::app
