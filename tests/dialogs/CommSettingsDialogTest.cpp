#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "dialogs/CommSettingsDialog.h"
#include "look/Fonts.h"
#include "tests/dialogs/DialogFixture.h"

namespace h8::dialogs::test {
namespace {

const QString kPorts =
    QStringLiteral("USB-Serial Controller (COM3: /dev/ttyUSB0)\r\nttyS0 (COM1: /dev/ttyS0)");

class CommSettingsDialogTest : public DialogFixture {
  protected:
    CommSettingsDialog& Open() {
        choices_ = std::make_unique<CommSettingsChoices>(Choices());
        dialog_ = std::make_unique<CommSettingsDialog>(*choices_, [] { return kPorts; });
        return *dialog_;
    }
    CommSettingsDialog& OpenShown() {
        CommSettingsDialog& d = Open();
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return d;
    }
    template <typename W>
    W* Child(const char* name) {
        W* w = dialog_->findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void TearDown() override {
        dialog_.reset();
        choices_.reset();
    }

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
    EXPECT_EQ(dialog_->CurrentSelections(), (Selections{-1, 1, 0, -1, -1, 0}));
}

TEST_F(CommSettingsDialogTest, ControlsSitAtTheirPlacesWithTheirTexts) {
    Open();
    struct Expected {
        const char* name;
        QRect pixels;
        QString text;  // of labels and buttons
    };
    const std::vector<Expected> controls = {
        {"Label1(6)", {10, 4, 55, 15}, "通信速度"},
        {"Label1(5)", {92, 4, 53, 15}, "データ長"},
        {"Label1(4)", {174, 4, 61, 15}, "ｽﾄｯﾌﾟﾋﾞｯﾄ"},
        {"RSSet(0)", {4, 22, 69, 21}, {}},
        {"RSSet(1)", {86, 22, 69, 21}, {}},
        {"RSSet(2)", {168, 22, 69, 21}, {}},
        {"Label1(3)", {12, 50, 49, 17}, "パリティ"},
        {"Label1(2)", {98, 52, 41, 15}, "ポート"},
        {"Label1(0)", {182, 50, 37, 17}, "X制御"},
        {"RSSet(3)", {4, 70, 69, 21}, {}},
        {"RSSet(4)", {86, 70, 69, 21}, {}},
        {"RSSet(5)", {166, 70, 69, 21}, {}},
        {"Text1", {2, 100, 233, 73}, {}},
        {"CmdSet(0)", {132, 178, 46, 22}, "設定"},
        {"Cancel", {184, 178, 51, 22}, "ｷｬﾝｾﾙ"},
    };
    for (const Expected& c : controls) {
        QWidget* w = Child<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.pixels) << c.name;
        EXPECT_EQ(w->parentWidget(), dialog_.get()) << c.name;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), c.text) << c.name;
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), c.text) << c.name;
        }
    }
    EXPECT_EQ(dialog_->findChildren<QLabel*>().size(), 6);
    EXPECT_EQ(dialog_->findChildren<QComboBox*>().size(), 6);
    EXPECT_EQ(dialog_->findChildren<QPushButton*>().size(), 2);
}

TEST_F(CommSettingsDialogTest, WindowIsAFixedModalDialogWithoutMinimizeOrMaximize) {
    CommSettingsDialog& d = Open();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("RS232の設定"));
    EXPECT_EQ(d.objectName(), "Rsset32");
    EXPECT_EQ(d.size(), QSize(241, 204));
    EXPECT_EQ(d.minimumSize(), QSize(241, 204));
    EXPECT_EQ(d.maximumSize(), QSize(241, 204));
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

TEST_F(CommSettingsDialogTest, Text1ShowsOnePortPerLineEditableWithoutScrollBars) {
    Open();
    auto* text1 = Child<QPlainTextEdit>("Text1");
    ASSERT_NE(text1, nullptr);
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
        EXPECT_TRUE(label->autoFillBackground()) << label->objectName().toStdString();
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), windowText);
    }
    EXPECT_EQ(d.font().family(), QString::fromUtf8(look::kPGothic));
    EXPECT_DOUBLE_EQ(d.font().pointSizeF(), 9.75);
    EXPECT_EQ(QFontInfo(Child<QLabel>("Label1(6)")->font()).family(), "IPAPGothic");

    // What is drawn: the window colour around the controls, white label backgrounds.
    const QImage image = d.grab().toImage();
    if (const QByteArray dirName = qgetenv("H8_GRAB_DIR"); !dirName.isEmpty()) {
        image.save(QString::fromLocal8Bit(dirName) + "/rsset32.png");
    }
    EXPECT_EQ(image.pixelColor(1, 1), QColor(128, 255, 255));
    EXPECT_EQ(image.pixelColor(120, 96), QColor(128, 255, 255));
    const QRect label = Child<QLabel>("Label1(6)")->geometry();
    EXPECT_EQ(image.pixelColor(label.right(), label.bottom()), QColor(Qt::white));
}

TEST_F(CommSettingsDialogTest, FocusStartsOnSetAndTabFollowsTheOrder) {
    OpenShown();
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "CmdSet(0)");
    const QStringList expected = {"Cancel",   "RSSet(0)", "RSSet(1)", "RSSet(2)", "RSSet(3)",
                                  "RSSet(4)", "RSSet(5)", "Text1",    "CmdSet(0)"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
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
    bool setPressed;
    bool visibleAfter;
    bool cancelled;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class CommSettingsDialogKeyTest : public CommSettingsDialogTest,
                                  public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CommSettingsDialogKeyTest, EnterPressesTheDefaultAndEscIsNotCancel) {
    const KeyCase& c = GetParam();
    CommSettingsDialog& d = OpenShown();
    auto* text1 = Child<QPlainTextEdit>("Text1");
    const QString textBefore = text1->toPlainText();
    QWidget* target = Child<QWidget>(c.focus);
    target->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), target);

    QTest::keyClick(target, c.key, c.modifiers);

    const std::vector<QString> expectedPrompts =
        c.setPressed ? std::vector<QString>{QString::fromUtf8("ポート番号が変更されていません")}
                     : std::vector<QString>{};
    EXPECT_EQ(PromptTexts(), expectedPrompts);
    EXPECT_EQ(d.isVisible(), c.visibleAfter);
    EXPECT_EQ(choices_->SettingsCancelled(), c.cancelled);
    if (c.focus == std::string("Text1") && c.modifiers == Qt::ControlModifier) {
        EXPECT_EQ(text1->document()->blockCount(), 3);
    } else {
        EXPECT_EQ(text1->toPlainText(), textBefore);
    }
}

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
