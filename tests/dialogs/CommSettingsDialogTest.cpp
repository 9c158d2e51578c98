/*
 * Runs the real settings dialog as a widget and checks what the operator sees and can do: entries,
 * placement, colours, window buttons, tab order and keys. The fixture builds a CommSettingsChoices
 * and a CommSettingsDialog on top of it, with a fixed text in place of the system's port list.
 * Tests that need other than default settings change them before Open(), and those that depend on
 * focus, popups or drawing use OpenShown(). Widgets are looked up by object name, and placement is
 * compared with the layout table the dialog has in its own header.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <memory>

#include "dialogs/CommSettingsDialog.h"
#include "dialogs/CommSettingsLayout.h"
#include "look/Fonts.h"
#include "support/DialogFixture.h"
#include "support/LayoutCheck.h"

namespace h8::dialogs::test {
namespace {

// Every control of the dialog's layout table (dialogs/CommSettingsLayout.h).
std::vector<look::ControlPlace> Controls() {
    // The order matters only in that PlacedWidgets() is given this same vector: the placement test
    // reads entry i and widget i as a pair.
    std::vector<look::ControlPlace> all(kLabels.begin(), kLabels.end());
    all.insert(all.end(), kLists.begin(), kLists.end());
    for (const look::ControlPlace& c : {kPortsBox, kSetButton, kCancelButton}) all.push_back(c);
    return all;
}

// Two ports separated by CR LF. The text box test expects this as two lines joined by a single LF.
const QString kPorts =
    QStringLiteral("USB-Serial Controller (COM3: /dev/ttyUSB0)\r\nttyS0 (COM1: /dev/ttyS0)");

class CommSettingsDialogTest : public DialogFixture {
  protected:
    // The dialog refers to the choices object, so that is built first. Assigning choices_ while an
    // earlier dialog still exists would destroy the object under it, which is why a test that
    // opens twice calls TearDown() in between.
    CommSettingsDialog& Open() {
        choices_ = std::make_unique<CommSettingsChoices>(Choices());
        dialog_ = std::make_unique<CommSettingsDialog>(*choices_, [] { return kPorts; });
        return *dialog_;
    }
    CommSettingsDialog& OpenShown() {
        CommSettingsDialog& d = Open();
        d.show();
        // Keyboard focus needs an active window, so this waits for activation. It is an EXPECT
        // because the ASSERT macros can only be used in functions returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return d;
    }
    // A missing widget is reported by name but null is still returned, so a caller that goes on to
    // use the pointer for several steps asserts it first.
    template <typename W>
    W* Child(const char* name) {
        W* w = dialog_->findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The dialog goes before the choices it refers to. Resetting empty pointers does nothing, so a
    // test may call this itself and GoogleTest may call it again at the end.
    void TearDown() override {
        dialog_.reset();
        choices_.reset();
    }

    // Declared before dialog_ so that, members being destroyed in reverse order, it also outlives
    // the dialog without TearDown().
    std::unique_ptr<CommSettingsChoices> choices_;
    std::unique_ptr<CommSettingsDialog> dialog_;
};

TEST_F(CommSettingsDialogTest, DefaultSettingsShowTheirEntries) {
    Open();
    const std::vector<std::pair<const char*, QString>> expected = {
        {"RSSet(0)", "4800"}, {"RSSet(1)", "8ﾋﾞｯﾄ"}, {"RSSet(2)", "1ﾋﾞｯﾄ"},
        {"RSSet(3)", "偶数"}, {"RSSet(4)", "COM1"},  {"RSSet(5)", "なし"}};
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(Child<QComboBox>(name)->currentText(), text) << name;
    }
}

TEST_F(CommSettingsDialogTest, UnlistedValuesShowNoSelectionReportedAsMinusOne) {
    // Each value is outside its list: baud positions end at 9, ports at 27 and parity at 2. The
    // three settings left alone keep their default positions, so an unlisted value must not clear
    // its neighbours.
    settings.baudRate = 10;
    settings.comPort = 28;
    settings.parity = 4;
    Open();
    const std::vector<std::pair<const char*, int>> expected = {{"RSSet(0)", -1}, {"RSSet(1)", 1},
                                                               {"RSSet(2)", 0},  {"RSSet(3)", -1},
                                                               {"RSSet(4)", -1}, {"RSSet(5)", 0}};
    for (const auto& [name, index] : expected) {
        EXPECT_EQ(Child<QComboBox>(name)->currentIndex(), index) << name;
    }
    // List number and place in Selections agree, so RSSet(4), the port, is the fifth value.
    EXPECT_EQ(dialog_->CurrentSelections(), (Selections{-1, 1, 0, -1, -1, 0}));
}

TEST_F(CommSettingsDialogTest, ControlsSitAtTheirPlacesWithTheirTextsAndFont) {
    Open();
    const std::vector<look::ControlPlace> table = Controls();
    const std::vector<QWidget*> widgets = h8::test::PlacedWidgets(*dialog_, table);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const look::ControlPlace& c = table[i];
        SCOPED_TRACE(c.name);
        QWidget* w = widgets[i];
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), h8::test::DesignedRect(c));
        // Text1's text is the list of ports, not the table's.
        if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QPushButton*>(w) != nullptr) {
            // Labels and buttons must have a text in the table; a null here would otherwise reach
            // the comparison below.
            ASSERT_NE(c.text, nullptr);
            const QString text = qobject_cast<QLabel*>(w) != nullptr
                                     ? qobject_cast<QLabel*>(w)->text()
                                     : qobject_cast<QPushButton*>(w)->text();
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
        EXPECT_EQ(w->font().family(), QString::fromUtf8(look::kPGothic));
        // A size of 0 in the table means the control has none of its own and takes the dialog's
        // 9.75 points.
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), c.points > 0 ? c.points : 9.75);
    }
}

// What the table cannot say of itself: the controls stand apart inside the
// dialog (the design overlaps none), and nothing else stands there.
TEST_F(CommSettingsDialogTest, ControlsLieInsideTheDialogWithoutOverlapping) {
    Open();
    const std::vector<look::ControlPlace> table = Controls();
    h8::test::ExpectInsideAndApart(*dialog_, h8::test::PlacedWidgets(*dialog_, table));
    h8::test::ExpectOnlyTheTablesControls(*dialog_, table);
}

TEST_F(CommSettingsDialogTest, WindowIsAFixedModalDialogWithoutMinimizeOrMaximize) {
    CommSettingsDialog& d = Open();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("RS232の設定"));
    EXPECT_EQ(d.objectName(), "Rsset32");
    const QSize designed(h8::test::NearestPixel(kClientWidthTwips),
                         h8::test::NearestPixel(kClientHeightTwips));
    EXPECT_EQ(d.size(), designed);
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(d.minimumSize(), designed);
    EXPECT_EQ(d.maximumSize(), designed);
    EXPECT_TRUE(d.isModal());
    const Qt::WindowFlags flags = d.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

TEST_F(CommSettingsDialogTest, ListsAreSelectionOnlyAndHoldTheirEntries) {
    Open();
    for (int list = 0; list < kListCount; ++list) {
        const std::string name = "RSSet(" + std::to_string(list) + ")";
        auto* combo = Child<QComboBox>(name.c_str());
        ASSERT_NE(combo, nullptr);
        EXPECT_FALSE(combo->isEditable()) << name;
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items, ListEntries(list)) << name;
    }
}

// Opened, every list shows its entries whole, COM10 and up among them: the
// Windows style opens a list no wider than its box (Fusion widens it).
TEST_F(CommSettingsDialogTest, OpenedListsShowEveryEntryWhole) {
    // Kept as a name and not as a pointer, because QApplication owns the style and deletes it when
    // another is set.
    const QString before = QApplication::style()->name();
    for (const char* styleName : {"Windows", "Fusion"}) {
        // setStyle() returns null for a style name it does not know.
        ASSERT_NE(QApplication::setStyle(QString::fromUtf8(styleName)), nullptr) << styleName;
        OpenShown();
        for (int list = 0; list < kListCount; ++list) {
            const std::string name = "RSSet(" + std::to_string(list) + ")";
            auto* combo = Child<QComboBox>(name.c_str());
            ASSERT_NE(combo, nullptr);
            // The view gets its final width only when the popup opens, so it has to be shown
            // before it is measured.
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            ASSERT_TRUE(view->isVisible()) << styleName << " " << name;
            // (Fusion's entries are menu items, whose hint holds more than the text.)
            if (std::string(styleName) == "Windows") {
                // The hint is the width of the widest entry and the viewport is the room actually
                // visible, so a larger hint would mean cut-off text.
                EXPECT_LE(view->sizeHintForColumn(0), view->viewport()->width())
                    << name << ": the entries need more than the list has";
            }
            // Without this, a list that is too narrow would shorten its entries with dots.
            EXPECT_EQ(view->textElideMode(), Qt::ElideNone) << styleName << " " << name;
            combo->hidePopup();
        }
        // Drops this dialog so that the next round builds a new one entirely under the other
        // style.
        TearDown();
    }
    QApplication::setStyle(before);
}

TEST_F(CommSettingsDialogTest, Text1ShowsOnePortPerLineEditableWithoutScrollBars) {
    Open();
    auto* text1 = Child<QPlainTextEdit>("Text1");
    ASSERT_NE(text1, nullptr);
    // The CR LF between the ports must count as one break; taken as two, it would leave an empty
    // line and a third block.
    EXPECT_EQ(text1->document()->blockCount(), 2);
    EXPECT_EQ(text1->toPlainText(),
              "USB-Serial Controller (COM3: /dev/ttyUSB0)\nttyS0 (COM1: /dev/ttyS0)");
    EXPECT_FALSE(text1->isReadOnly());
    EXPECT_EQ(text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(CommSettingsDialogTest, ColoursAndFont) {
    CommSettingsDialog& d = OpenShown();
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(128, 255, 255));
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    for (QLabel* label : d.findChildren<QLabel*>()) {
        // A label paints its palette's window colour only when it fills its background, so the
        // white checked next depends on this flag.
        EXPECT_TRUE(label->autoFillBackground()) << label->objectName().toStdString();
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), windowText);
    }
    EXPECT_EQ(d.font().family(), QString::fromUtf8(look::kPGothic));
    EXPECT_DOUBLE_EQ(d.font().pointSizeF(), 9.75);
    // QFont::family() only repeats the requested name, whereas QFontInfo tells which installed
    // font was matched. This fails where IPAPGothic is not installed.
    EXPECT_EQ(QFontInfo(Child<QLabel>("Label1(6)")->font()).family(), "IPAPGothic");

    // What is drawn: the window colour around the controls, white label backgrounds.
    const QImage image = d.grab().toImage();
    // The picture is written only when the environment variable names a folder; the checks run
    // either way.
    if (const QByteArray dirName = qgetenv("H8_GRAB_DIR"); !dirName.isEmpty()) {
        image.save(QString::fromLocal8Bit(dirName) + "/rsset32.png");
    }
    EXPECT_EQ(image.pixelColor(1, 1), QColor(128, 255, 255));
    EXPECT_EQ(image.pixelColor(120, 96), QColor(128, 255, 255));
    const QRect label = Child<QLabel>("Label1(6)")->geometry();
    // QRect's right() and bottom() are the last pixels inside the rectangle, so this samples the
    // label's own corner and not the window beside it.
    EXPECT_EQ(image.pixelColor(label.right(), label.bottom()), QColor(Qt::white));
}

TEST_F(CommSettingsDialogTest, FocusStartsOnSetAndTabFollowsTheOrder) {
    OpenShown();
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "CmdSet(0)");
    // Focus starts on CmdSet(0), which therefore comes last: nine Tabs go once round all the
    // controls. Reaching it from Text1 also shows that Tab leaves the text box instead of typing
    // into it.
    const QStringList expected = {"Cancel",   "RSSet(0)", "RSSet(1)", "RSSet(2)", "RSSet(3)",
                                  "RSSet(4)", "RSSet(5)", "Text1",    "CmdSet(0)"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        // The key goes to whichever widget has the focus at that moment, since each press moves it
        // on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, expected);
}

// Keys pressed with the port closed and unchanged, so that 設定 shows its
// message and the dialog stays.
struct KeyCase {
    const char* name;
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // True when the key should reach 設定, which is seen by its message appearing.
    bool setPressed;
    bool visibleAfter;
    bool cancelled;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class CommSettingsDialogKeyTest : public CommSettingsDialogTest,
                                  public ::testing::WithParamInterface<KeyCase> {};

// The message serves as the sign that 設定 was pressed: it appears once if it was and not at all
// otherwise. Visibility and the cancelled flag then tell staying open, closing and cancelling
// apart.
TEST_P(CommSettingsDialogKeyTest, EnterPressesTheDefaultAndEscIsNotCancel) {
    const KeyCase& c = GetParam();
    CommSettingsDialog& d = OpenShown();
    auto* text1 = Child<QPlainTextEdit>("Text1");
    const QString textBefore = text1->toPlainText();
    QWidget* target = Child<QWidget>(c.focus);
    target->setFocus();
    QApplication::processEvents();
    // Without the focus in place the key would test some other control, so the case ends here.
    ASSERT_EQ(QApplication::focusWidget(), target);

    QTest::keyClick(target, c.key, c.modifiers);

    const std::vector<QString> expectedPrompts =
        c.setPressed ? std::vector<QString>{QString::fromUtf8("ポート番号が変更されていません")}
                     : std::vector<QString>{};
    EXPECT_EQ(PromptTexts(), expectedPrompts);
    EXPECT_EQ(d.isVisible(), c.visibleAfter);
    EXPECT_EQ(choices_->SettingsCancelled(), c.cancelled);
    // Building a std::string compares the characters; comparing two char pointers would compare
    // addresses. Ctrl+Enter splits one of the two lines, giving three, and every other key must
    // leave the text as it was, including plain Enter inside the box.
    if (c.focus == std::string("Text1") && c.modifiers == Qt::ControlModifier) {
        EXPECT_EQ(text1->document()->blockCount(), 3);
    } else {
        EXPECT_EQ(text1->toPlainText(), textBefore);
    }
}

// Enter acts on 設定 from a list or the text box as well, but a focused Cancel takes it for itself.
// Return and the keypad's Enter are different key codes in Qt, so each has its case. Esc must do
// nothing at all: no message, no closing, no cancel.
INSTANTIATE_TEST_SUITE_P(
    Keys, CommSettingsDialogKeyTest,
    ::testing::Values(
        KeyCase{"enter_on_set", "CmdSet(0)", Qt::Key_Return, Qt::NoModifier, true, true, false},
        KeyCase{"keypad_enter_on_set", "CmdSet(0)", Qt::Key_Enter, Qt::KeypadModifier, true, true,
                false},
        KeyCase{"enter_on_a_list", "RSSet(2)", Qt::Key_Return, Qt::NoModifier, true, true, false},
        KeyCase{"enter_in_text1", "Text1", Qt::Key_Return, Qt::NoModifier, true, true, false},
        KeyCase{"ctrl_enter_in_text1_breaks_the_line", "Text1", Qt::Key_Return, Qt::ControlModifier,
                false, true, false},
        KeyCase{"enter_on_focused_cancel", "Cancel", Qt::Key_Return, Qt::NoModifier, false, false,
                true},
        KeyCase{"esc_on_set", "CmdSet(0)", Qt::Key_Escape, Qt::NoModifier, false, true, false},
        KeyCase{"esc_on_a_list", "RSSet(4)", Qt::Key_Escape, Qt::NoModifier, false, true, false},
        KeyCase{"esc_in_text1", "Text1", Qt::Key_Escape, Qt::NoModifier, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace h8::dialogs::test
