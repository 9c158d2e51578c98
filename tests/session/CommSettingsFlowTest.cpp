#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <optional>

#include "platform/DiagnosticLog.h"
#include "session/CommSettingsFlow.h"
#include "support/DialogFixture.h"

namespace h8::dialogs::test {
namespace {

const QString kNotChanged = QString::fromUtf8("ポート番号が変更されていません");
const QString kAlreadyOpen = QString::fromUtf8("ポートはすでにオープンされています。");
const QString kCannotOpen =
    QString::fromUtf8("設定のポートを開くことが出来ません。強制的に開きますか？");
const QString kOpenFailed = QString::fromUtf8("通信ポートのオープンに失敗しました。");
const QString kInitFailed = QString::fromUtf8("通信ポートの初期化に失敗しました");

using session::MenuOutcome;
using session::OpenOutcome;

void Select(CommSettingsDialog& d, int list, int position) {
    auto* combo = d.findChild<QComboBox*>(QStringLiteral("RSSet(%1)").arg(list));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(position);
}
void Click(CommSettingsDialog& d, const char* name) {
    auto* button = d.findChild<QPushButton*>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr);
    button->click();
}

class CommSettingsFlowTest : public DialogFixture {
  protected:
    // The menu entry; `log` would record receiving stopped and started.
    void Menu() { Flow(&mainWindow).MenuCommSettings(); }
    void OpenPort() {
        ASSERT_EQ(Flow(&mainWindow).OpenCommPort(), OpenOutcome::Opened);
        ports.opened.clear();
    }

    QWidget mainWindow;
};

TEST_F(CommSettingsFlowTest, SetWithoutChangesWhileOpenReopensWithTheSameValues) {
    OpenPort();
    const std::int32_t handle = link.hCommDev();
    const serial::CommSettings before = settings;
    WhenShown({[this](CommSettingsDialog& d) {
        log.push_back("shown");
        Click(d, "CmdSet(0)");
    }});
    Menu();

    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"shown"}))
        << "receiving never stops behind the dialog";
    EXPECT_EQ(ports.closed, std::vector<std::int32_t>{handle});
    EXPECT_EQ(ports.opened, std::vector<std::string>{"com1"});
    ASSERT_EQ(ports.applied.size(), 2u);
    EXPECT_EQ(ports.applied[1], ports.applied[0]);
    EXPECT_TRUE(link.PortOpen());
    EXPECT_NE(link.hCommDev(), handle);
    serial::CommSettings expected = before;
    expected.rxCrLf = 0;
    expected.txCrLf = 0;
    EXPECT_EQ(settings, expected);
    EXPECT_TRUE(prompt.shown.empty());
}

// A reopen after the menu's showing that leaves the port closed stops the
// monitoring: the operator is told, once, and the outcome says so; a reopen
// that works or a cancelled showing tells nothing.
TEST_F(CommSettingsFlowTest, AReopenThatFailsIsToldToTheOperator) {
    struct Case {
        const char* name;
        bool refuseLine;
        const char* button;
        std::optional<OpenOutcome> reopen;  // nullopt: none tried
    };
    const Case cases[] = {
        {"line_refused_on_reopen", true, "CmdSet(0)", OpenOutcome::NotOpened},
        {"reopened", false, "CmdSet(0)", OpenOutcome::Opened},
        {"cancelled", true, "Cancel", std::nullopt},
    };
    h8::test::TempDir logDir;
    const std::string logPath = logDir.File("h8monitor.log");
    platform::SetDiagnosticLog(logPath);
    for (const Case& c : cases) {
        if (!link.PortOpen()) OpenPort();
        prompt.shown.clear();
        ports.accept = [refuse = c.refuseLine](const serial::LineSettings&) { return !refuse; };
        WhenShown({[&c](CommSettingsDialog& d) { Click(d, c.button); }});
        const MenuOutcome outcome = Flow(&mainWindow).MenuCommSettings();
        ports.accept = {};

        const bool reopenFailed = c.reopen == OpenOutcome::NotOpened;
        EXPECT_EQ(ShowingsLeft(), 0) << c.name;
        EXPECT_EQ(outcome.reopen, c.reopen) << c.name;
        EXPECT_EQ(outcome.showing.cancelled, !c.reopen) << c.name;
        EXPECT_EQ(link.PortOpen(), !reopenFailed) << c.name;
        const std::string logged = h8::test::ReadFileBytes(logPath);
        EXPECT_EQ(logged.find("com1: the port did not open again") != std::string::npos,
                  reopenFailed)
            << c.name << ": " << logged;
        if (reopenFailed) {
            ASSERT_EQ(prompt.shown.size(), 1u) << c.name;
            EXPECT_EQ(prompt.shown[0].text, kOpenFailed);
            EXPECT_EQ(prompt.shown[0].buttons, platform::Buttons::Ok);
            EXPECT_EQ(prompt.shown[0].icon, platform::Icon::Exclamation);
        } else {
            EXPECT_TRUE(prompt.shown.empty()) << c.name;
        }
        std::filesystem::remove(logPath);
    }
    platform::SetDiagnosticLog({});
}

// A reopen that cannot set the port up ends the program: the operator has
// been told so, and nothing of the menu's own follows (no second box, no
// diagnostic line, receiving not resumed).
TEST_F(CommSettingsFlowTest, AReopenThatCannotSetThePortUpGivesTheEnd) {
    OpenPort();
    h8::test::TempDir logDir;
    const std::string logPath = logDir.File("h8monitor.log");
    platform::SetDiagnosticLog(logPath);
    prompt.answers = {platform::Answer::Yes};  // forced, and still not there
    WhenShown({[](CommSettingsDialog& d) {
        Select(d, kComPort, 2);  // COM3, which is not present
        Click(d, "CmdSet(0)");
    }});
    const MenuOutcome outcome = Flow(&mainWindow).MenuCommSettings();
    platform::SetDiagnosticLog({});

    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(outcome.reopen, OpenOutcome::SetUpFailed);
    EXPECT_EQ(settings.comPort, 2);
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"com3", "com3"}));
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(PromptTexts(), (std::vector<QString>{kCannotOpen, kInitFailed}));
    EXPECT_TRUE(log.empty()) << "receiving never stops behind the dialog";
    EXPECT_EQ(h8::test::ReadFileBytes(logPath).find("did not open again"), std::string::npos);
}

TEST_F(CommSettingsFlowTest, SamePortWhileClosedStaysThenCancelKeepsWhatWasTaken) {
    ASSERT_FALSE(link.PortOpen());
    ASSERT_EQ(settings.txCrLf, 1);
    WhenShown({[this](CommSettingsDialog& d) {
        Select(d, kBaudRate, 4);
        Select(d, kParity, 0);
        Click(d, "CmdSet(0)");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(PromptTexts(), std::vector<QString>{kNotChanged});
        Select(d, kBaudRate, 9);  // not taken: ｷｬﾝｾﾙ takes nothing
        Click(d, "Cancel");
    }});
    Menu();

    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(settings.baudRate, 4);
    EXPECT_EQ(settings.parity, 0);
    EXPECT_EQ(settings.comPort, 0);
    EXPECT_EQ(settings.rxCrLf, 0);
    EXPECT_EQ(settings.txCrLf, 0);
    EXPECT_TRUE(ports.opened.empty()) << "a cancelled showing opens nothing";
    EXPECT_TRUE(log.empty()) << "receiving never stops behind the dialog";
    EXPECT_EQ(PromptTexts(), std::vector<QString>{kNotChanged});
}

TEST_F(CommSettingsFlowTest, TitleBarCloseWhileOpenTakesNothingAndTheOpenReportsTheOpenPort) {
    OpenPort();
    const serial::CommSettings before = settings;
    WhenShown({[](CommSettingsDialog& d) {
        Select(d, kBaudRate, 9);
        Select(d, kComPort, 5);
        d.close();
    }});
    Menu();

    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(settings, before);
    EXPECT_EQ(PromptTexts(), std::vector<QString>{kAlreadyOpen});
    EXPECT_TRUE(ports.closed.empty());
    EXPECT_TRUE(ports.opened.empty());
    EXPECT_TRUE(link.PortOpen());
    EXPECT_TRUE(log.empty()) << "receiving never stops behind the dialog";
}

struct EndCase {
    const char* name;
    std::function<void(CommSettingsDialog&)> act;
    bool expectInhibit;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class IgnoreStateTest : public CommSettingsFlowTest,
                        public ::testing::WithParamInterface<EndCase> {};

TEST_P(IgnoreStateTest, OnlyAnAcceptedSetClearsIt) {
    OpenPort();
    Inhibit();
    WhenShown({GetParam().act});
    Menu();
    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(transmitter.TxInhibit(), GetParam().expectInhibit);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, IgnoreStateTest,
    ::testing::Values(EndCase{"set", [](CommSettingsDialog& d) { Click(d, "CmdSet(0)"); }, false},
                      EndCase{"cancel", [](CommSettingsDialog& d) { Click(d, "Cancel"); }, true},
                      EndCase{"title_bar", [](CommSettingsDialog& d) { d.close(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommSettingsFlowTest, ShowsCentredOverTheMainWindow) {
    mainWindow.setGeometry(200, 150, 400, 300);
    mainWindow.show();
    QPoint dialogCentre;
    WhenShown({[&dialogCentre](CommSettingsDialog& d) {
        dialogCentre = d.frameGeometry().center();
        Click(d, "Cancel");
    }});
    Menu();
    const QPoint offset = dialogCentre - mainWindow.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(CommSettingsFlowTest, DeclinedForcedOpenShowsTheDialogAndRetriesWithItsPort) {
    ports.present = {"com2"};
    prompt.answers = {platform::Answer::No};
    WhenShown({[](CommSettingsDialog& d) {
        Select(d, kComPort, 1);
        Click(d, "CmdSet(0)");
    }});

    EXPECT_EQ(Flow(&mainWindow).OpenCommPort(), OpenOutcome::Opened);
    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"com1", "com2"}));
    EXPECT_EQ(PromptTexts(), std::vector<QString>{kCannotOpen});
    EXPECT_EQ(settings.comPort, 1);
    EXPECT_TRUE(link.PortOpen());
}

TEST_F(CommSettingsFlowTest, ACancelledShowingDoesNotCarryOverToTheNext) {
    ports.present = {};
    prompt.answers = {platform::Answer::No};
    WhenShown({[this](CommSettingsDialog& d) {
                   ports.present.insert("com1");  // plugged in while the dialog shows
                   Click(d, "Cancel");
               },
               [](CommSettingsDialog& d) { Click(d, "CmdSet(0)"); }});
    ASSERT_EQ(Flow(&mainWindow).OpenCommPort(), OpenOutcome::Opened);
    ASSERT_EQ(ports.opened.size(), 2u);

    Menu();
    EXPECT_EQ(ShowingsLeft(), 0);
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"com1", "com1", "com1"}));
    EXPECT_TRUE(link.PortOpen());
    EXPECT_TRUE(log.empty()) << "receiving never stops behind the dialog";
}

}  // namespace
}  // namespace h8::dialogs::test
