/*
 * Checks the operator prompt by driving real message boxes, both the modal ones from Ask and the
 * non-blocking notice from Notify. Because Ask does not return until the box is answered, a test
 * first arms a polling timer with WhenShown, then calls Ask. The timer fires inside the box's own
 * event loop, records what is on screen and clicks a button, which lets Ask return. A notice needs
 * no timer, since Notify comes back with the box still up and the test looks it up directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/QtOperatorPrompt.h"

namespace h8::app {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// Runs `act` on the message box once it is up (inside its exec loop).
void WhenShown(std::function<void(QMessageBox&)> act) {
    // On the heap because it must outlive this call, which returns before any box exists. `act` is
    // copied into the handler, but whatever it captured by reference must stay alive until the box
    // is answered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible()) {
                // Stopped before `act` runs, since `act` may process events itself and a further
                // tick would run it a second time. Deletion is deferred because this code is
                // running inside the timer's own signal.
                poll->stop();
                poll->deleteLater();
                act(*box);
                return;
            }
        }
    });
    poll->start();
}

QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (auto* b : box.buttons()) texts << b->text();
    return texts;
}

// Matches the whole label, including the & that marks the shortcut key, so "はい" alone does not
// find "はい(&Y)". Gives null when no label matches.
QPushButton* ButtonNamed(const QMessageBox& box, const QString& text) {
    for (auto* b : box.buttons()) {
        if (b->text() == text) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// One question and its answer: pressing the button labelled `press` must make Ask return
// `expected`, as "再試行(&R)" gives Retry.
struct BoxCase {
    Buttons buttons;
    Icon icon;
    QStringList labels;
    QString press;
    Answer expected;
};

TEST(QtOperatorPrompt, BoxesCarryTheTitleTheJapaneseLabelsAndTheIcon) {
    const BoxCase cases[] = {
        {Buttons::Ok, Icon::None, {"OK"}, "OK", Answer::Ok},
        {Buttons::Ok, Icon::Exclamation, {"OK"}, "OK", Answer::Ok},
        {Buttons::YesNo, Icon::None, {"はい(&Y)", "いいえ(&N)"}, "いいえ(&N)", Answer::No},
        {Buttons::YesNo, Icon::None, {"はい(&Y)", "いいえ(&N)"}, "はい(&Y)", Answer::Yes},
        {Buttons::AbortRetryIgnore,
         Icon::None,
         {"中止(&A)", "再試行(&R)", "無視(&I)"},
         "無視(&I)",
         Answer::Ignore},
        {Buttons::AbortRetryIgnore,
         Icon::None,
         {"中止(&A)", "再試行(&R)", "無視(&I)"},
         "再試行(&R)",
         Answer::Retry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        QtOperatorPrompt prompt;
        QString title;
        QStringList labels;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenShown([&](QMessageBox& box) {
            title = box.windowTitle();
            labels = ButtonTexts(box);
            icon = box.icon();
            ButtonNamed(box, c.press)->click();
        });
        EXPECT_EQ(prompt.Ask(QStringLiteral("本文"), c.buttons, c.icon), c.expected);
        EXPECT_EQ(title, QString::fromUtf8("H8\u3000Monitor"));
        // The equal count together with the lookup of each label rules out missing and extra
        // buttons, but the order of the buttons is not checked.
        EXPECT_EQ(labels.size(), c.labels.size());
        for (const auto& l : c.labels) EXPECT_TRUE(labels.contains(l)) << l.toStdString();
        EXPECT_EQ(icon, c.icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    }
}

TEST(QtOperatorPrompt, EscapeAndCloseBoxDoNothingOnTheQuestions) {
    for (Buttons buttons : {Buttons::YesNo, Buttons::AbortRetryIgnore}) {
        QtOperatorPrompt prompt;
        // Starts false, so the test also fails if the box never came up and the handler never ran.
        bool stillOpen = false;
        WhenShown([&](QMessageBox& box) {
            QTest::keyClick(&box, Qt::Key_Escape);
            box.close();
            // Delivers anything the key press or the close left queued, so that a delayed
            // dismissal would show in the visibility check.
            QApplication::processEvents();
            stillOpen = box.isVisible();
            // The last button: いいえ or 無視.
            box.buttons().size() == 2 ? ButtonNamed(box, "いいえ(&N)")->click()
                                      : ButtonNamed(box, "無視(&I)")->click();
        });
        const Answer a = prompt.Ask(QStringLiteral("本文"), buttons, Icon::None);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(a, buttons == Buttons::YesNo ? Answer::No : Answer::Ignore);
    }
}

// What makes a box look the way it does.
struct Look {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    int buttonsWithIcons = 0;
    // The toolkit's own standard buttons, which some platform themes draw with icons.
    QMessageBox::StandardButtons standard;
};

Look LookOf(const QMessageBox& box) {
    // Filled by position, so the values must follow the member order of Look; the 0 is the icon
    // count that the loop then raises.
    Look look{box.windowTitle(), box.icon(), ButtonTexts(box), 0, box.standardButtons()};
    for (auto* b : box.buttons()) {
        if (!b->icon().isNull()) ++look.buttonsWithIcons;
    }
    return look;
}

// Hidden boxes are skipped, so null means that no message box is on screen.
QMessageBox* VisibleBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

TEST(QtOperatorPrompt, NotifyReturnsAtOnceAndLeavesAWarningBoxUp) {
    QtOperatorPrompt prompt;
    prompt.Notify(QStringLiteral("データファイル ddd.dat に書き込めません。"));
    QMessageBox* shown = VisibleBox();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isModal());
    EXPECT_EQ(shown->icon(), QMessageBox::Warning);
    EXPECT_EQ(shown->text(), QStringLiteral("データファイル ddd.dat に書き込めません。"));
    EXPECT_EQ(shown->windowTitle(), QString::fromUtf8("H8\u3000Monitor"));
    // Top-level widgets are shared by the whole process, so a notice left up could be mistaken for
    // the box of a later test.
    shown->close();
}

// The notice looks like every modal box with the warning icon: the same
// caption, icon and a plain OK, drawn without an icon of its own.
TEST(QtOperatorPrompt, NoticeLooksLikeTheModalWarningBox) {
    QtOperatorPrompt prompt;
    Look modal;
    WhenShown([&](QMessageBox& box) {
        // Copied while the box is up, so the comparison below does not depend on the box still
        // existing after Ask returns.
        modal = LookOf(box);
        box.buttons().front()->click();
    });
    prompt.Ask(QStringLiteral("本文"), Buttons::Ok, Icon::Exclamation);

    prompt.Notify(QStringLiteral("本文"));
    QMessageBox* notice = VisibleBox();
    ASSERT_NE(notice, nullptr);
    const Look look = LookOf(*notice);
    EXPECT_EQ(look.title, modal.title);
    EXPECT_EQ(look.icon, modal.icon);
    EXPECT_EQ(look.icon, QMessageBox::Warning);
    EXPECT_EQ(look.buttonTexts, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(look.buttonTexts, modal.buttonTexts);
    EXPECT_EQ(look.buttonsWithIcons, 0);
    EXPECT_EQ(modal.buttonsWithIcons, 0);
    // An empty set shows that the OK is a custom button; a standard one would appear here as
    // QMessageBox::Ok.
    EXPECT_EQ(look.standard, QMessageBox::StandardButtons{});
    EXPECT_EQ(modal.standard, QMessageBox::StandardButtons{});
    // Esc dismisses it, as on the modal box.
    QTest::keyClick(notice, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(VisibleBox(), nullptr);
}

}  // namespace
}  // namespace h8::app
