#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "dialogs/SettingsDialog.h"
#include "serial/ComPortMap.h"
#include "serial/PosixSerialDevice.h"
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
    serial::PosixSerialDevice ports{[this](const std::string& name) {
        return name == "com1" ? pty.SlaveName() : std::string();
    }};
    h8::test::FakePrompt prompt;
    h8::test::FakeExit exit;
    h8::test::FakeClock clock;
    serial::CommLink link{ini, ports, prompt, exit, clock};
    serial::ComPortMap comPorts{ini, {}};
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
        link, prompt, comPorts, &mainWindow, [&] { ++timerStops; }, [&] { ++timerStarts; });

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

// A USB adapter that no key of "PORTS" names, played by a pseudo-terminal
// with a by-id link: the operator picks it in the dialog by the number shown
// beside its name, and the number is kept in the file for the next start.
class AssignedNumberPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(byIdDir);
        ASSERT_EQ(::symlink(pty.SlaveName().c_str(), adapterLink.c_str()), 0);
        // COM1 is kept for an adapter that is not plugged in.
        h8::test::WriteFileBytes(dir.File("Mon0.ini"),
                                 "[PORTS]\r\nCOM1=" + byIdDir + "/usb-Prolific_gone-port0\r\n");
    }

    h8::test::PtyPair pty;
    h8::test::TempDir dir;
    const std::string byIdDir = dir.File("by-id");
    const std::string adapterLink = byIdDir + "/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
    settings::IniFile ini{dir.File("Mon0.ini")};
    serial::ComPortMap comPorts{ini, [this] {
                                    return std::vector<serial::PresentPort>{
                                        {pty.SlaveName(), adapterLink, "FT232R USB UART"}};
                                }};
    serial::PosixSerialDevice ports{
        [this](const std::string& name) { return comPorts.DeviceForOpen(name); }};
    h8::test::FakePrompt prompt;
    h8::test::FakeExit exit;
    h8::test::FakeClock clock;
    serial::CommLink link{ini, ports, prompt, exit, clock};
    QWidget mainWindow;
};

TEST_F(AssignedNumberPtyTest, ThePortChosenByItsShownNumberOpensAndKeepsTheNumber) {
    InstallSettingsDialog(link, prompt, comPorts, &mainWindow);
    link.LoadCommSettings();
    prompt.answers = {platform::Answer::No};  // COM1 cannot be opened: not forced
    QString listed;
    ShowingActs acts({[&listed](Rsset32& d) {
        listed = d.findChild<QPlainTextEdit*>()->toPlainText();
        d.findChild<QComboBox*>(QStringLiteral("RSSet(4)"))->setCurrentIndex(1);  // COM2
        d.findChild<QPushButton*>(QStringLiteral("CmdSet(0)"))->click();
    }});
    ASSERT_TRUE(link.OpenCommPort());

    EXPECT_EQ(acts.Left(), 0);
    EXPECT_EQ(listed.toStdString(), "FT232R USB UART (COM2: " + pty.SlaveName() + ")");
    EXPECT_EQ(link.Settings().COMPORT, 1);
    EXPECT_EQ(ini.GetIniString("PORTS", "COM2"), adapterLink);
    EXPECT_EQ(ini.GetIniString("PORTS", "COM1"), byIdDir + "/usb-Prolific_gone-port0");

    std::uint8_t byte = 0;
    std::int32_t read = 0;
    pty.Send({0x5A});
    for (int attempt = 0; attempt < 200 && read == 0; ++attempt) {
        if (link.InputQueueCount(link.hCommDev()) > 0) {
            ASSERT_TRUE(ports.Read(link.hCommDev(), std::span(&byte, 1), read));
        } else {
            QTest::qWait(5);
        }
    }
    EXPECT_EQ(read, 1);
    EXPECT_EQ(byte, 0x5A);
}

}  // namespace
}  // namespace h8::dialogs::test
