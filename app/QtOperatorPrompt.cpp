#include "app/QtOperatorPrompt.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace h8::app {
namespace {

using platform::Answer;
using platform::Buttons;

struct ButtonSpec {
    QMessageBox::StandardButton standard;
    const char* label;  // UTF-8
    Answer answer;
};

constexpr ButtonSpec kOk{QMessageBox::Ok, "OK", Answer::Ok};
constexpr ButtonSpec kYes{QMessageBox::Yes, "はい(&Y)", Answer::Yes};
constexpr ButtonSpec kNo{QMessageBox::No, "いいえ(&N)", Answer::No};
constexpr ButtonSpec kAbort{QMessageBox::Abort, "中止(&A)", Answer::Abort};
constexpr ButtonSpec kRetry{QMessageBox::Retry, "再試行(&R)", Answer::Retry};
constexpr ButtonSpec kIgnore{QMessageBox::Ignore, "無視(&I)", Answer::Ignore};

std::vector<ButtonSpec> SpecsFor(Buttons buttons) {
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
    const auto specs = SpecsFor(buttons);
    std::vector<std::pair<QAbstractButton*, Answer>> made;
    for (const auto& spec : specs) {
        QPushButton* b = box.addButton(spec.standard);
        b->setText(QString::fromUtf8(spec.label));
        made.emplace_back(b, spec.answer);
    }
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    // A box without a Cancel-like button cannot be dismissed with Esc or the
    // close box except where the platform maps them to its only button.
    if (specs.size() == 1) box.setEscapeButton(made.front().first);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : made) {
        if (button == clicked) return answer;
    }
    // Closed without a button (possible only where Esc maps to none): the
    // safest reading of the two multi-button questions.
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
