#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "dialogs/SettingsDialog.h"
#include "serial/PosixSerialPorts.h"
#include "tests/dialogs/DialogFixture.h"

namespace h8::dialogs::test {
namespace {

// The dialog over a real terminal: COM1 is one end of a pseudo-terminal.
class SettingsDialogPtyTest : public ::testing::Test {
  protected:
    // Bytes the link sees waiting, once the pty has passed them on.
    std::int32_t Waiting() {
        std::int32_t count = 0;
        for (int attempt = 0; attempt < 200 && count == 0; ++attempt) {
            count = link.InputQueueCount(link.hCommDev());
            if (count == 0) QTest::qWait(5);
        }
        return count;
    }

    h8::test::PtyPair pty;
    h8::test::TempDir dir;
    settings::IniFile ini{dir.File("Mon0.ini")};
    serial::PosixSerialPorts ports{[this](const std::string& name) {
        return name == "com1" ? pty.SlaveName() : std::string();
    }};
    h8::test::FakePrompt prompt;
    h8::test::FakeExit exit;
    h8::test::FakeClock clock;
    serial::CommLink link{ini, ports, prompt, exit, clock};
    QWidget mainWindow;
};

TEST_F(SettingsDialogPtyTest, SetWhileOpenReopensTheTerminal) {
    link.LoadCommSettings();
    ASSERT_TRUE(link.OpenCommPort());

    ShowingActs acts({[](Rsset32& d) {
        d.findChild<QComboBox*>(QStringLiteral("RSSet(0)"))->setCurrentIndex(4);
        d.findChild<QPushButton*>(QStringLiteral("CmdSet(0)"))->click();
    }});
    int timerStops = 0;
    int timerStarts = 0;
    MenuCommSettings(
        link, prompt, ini, &mainWindow, [&] { ++timerStops; }, [&] { ++timerStarts; });

    EXPECT_EQ(acts.Left(), 0);
    EXPECT_EQ(timerStops, 1);
    EXPECT_EQ(timerStarts, 1);
    EXPECT_TRUE(prompt.shown.empty());
    ASSERT_TRUE(link.PortOpen());
    EXPECT_EQ(link.Settings().BAUDRATE, 4);
    EXPECT_EQ(ini.GetIniString("COM", "hCommDev"), std::to_string(link.hCommDev()));

    pty.Send({0x01, 0x02, 0x03});
    EXPECT_EQ(Waiting(), 3);
}

}  // namespace
}  // namespace h8::dialogs::test
