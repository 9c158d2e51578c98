#include "app/QtOperatorPrompt.h"

#include <QAbstractButton>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <utility>
#include <vector>

#include "look/Fonts.h"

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

// Every box, modal or not, is built here: the application's title as
// caption, the icon of its kind, and plain text buttons (never the
// toolkit's standard buttons, which some styles draw with icons).
struct Box {
    std::unique_ptr<QMessageBox> box;
    std::vector<std::pair<QAbstractButton*, Answer>> buttons;
};

Box MakeBox(const QString& text, Buttons buttons, platform::Icon icon, QWidget* parent) {
    Box made{std::make_unique<QMessageBox>(IconFor(icon), kAppTitle, text, QMessageBox::NoButton,
                                           parent),
             {}};
    // The program's own face, as its windows have: the platform's default
    // need not have the glyphs (under Wine without the Windows fonts it is a
    // math face, and a path or "OK" came out in its symbols).
    made.box->setFont(QFont(QString::fromUtf8(look::kPGothic)));
    const auto defs = DefsFor(buttons);
    for (const auto& def : defs) {
        // The question boxes have no Cancel: as on Windows, Esc and the close
        // box do nothing there, so Esc can never stand for Abort or No.  Only
        // a lone OK is also the escape button.
        const auto role = defs.size() == 1 ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
        QPushButton* b = made.box->addButton(QString::fromUtf8(def.label), role);
        made.buttons.emplace_back(b, def.answer);
    }
    made.box->setDefaultButton(static_cast<QPushButton*>(made.buttons.front().first));
    if (defs.size() == 1) made.box->setEscapeButton(made.buttons.front().first);
    return made;
}

}  // namespace

Answer QtOperatorPrompt::Ask(const QString& text, Buttons buttons, platform::Icon icon) {
    Box made = MakeBox(text, buttons, icon, parent_.data());
    made.box->exec();
    const QAbstractButton* clicked = made.box->clickedButton();
    for (const auto& [button, answer] : made.buttons) {
        if (button == clicked) return answer;
    }
    // Not reachable through the keyboard or the close box (see above).  A box
    // torn down from outside takes the answer that ends nothing.
    if (buttons == Buttons::YesNo) return Answer::No;
    if (buttons == Buttons::AbortRetryIgnore) return Answer::Retry;
    return Answer::Ok;
}

void QtOperatorPrompt::Notify(const QString& text) {
    // Looks like the modal warning boxes; only it does not wait.
    QMessageBox* box =
        MakeBox(text, Buttons::Ok, platform::Icon::Exclamation, parent_.data()).box.release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace h8::app
