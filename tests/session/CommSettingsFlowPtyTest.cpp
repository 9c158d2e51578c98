#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "platform/MsClock.h"
#include "serial/ComPorts.h"
#include "serial/PosixSerialDevice.h"
#include "serial/WatchedReceiver.h"
#include "session/CommSettingsFlow.h"
#include "support/DialogFixture.h"

namespace h8::dialogs::test {
using session::CommSettingsFlow;
namespace {

// The dialog over a real terminal: COM1 is one end of a pseudo-terminal.
class CommSettingsFlowPtyTest : public ::testing::Test {
  protected:
    CommSettingsFlow Flow() {
        return CommSettingsFlow(settings, link, opener, transmitter, prompt, comPorts, &mainWindow);
    }
    // Runs events until `count` frames have come, for at most `ms` milliseconds.
    void AwaitFrames(std::size_t count, int ms = 5000) {
        for (int waited = 0; waited < ms && frames.size() < count; waited += 10) QTest::qWait(10);
    }

    h8::test::PtyPair pty;
    h8::test::TempDir dir;
    settings::IniFile ini{dir.File("Mon0.ini")};
    serial::PosixSerialDevice ports{[this](const std::string& name) {
        return name == "com1" ? pty.SlaveName() : std::string();
    }};
    h8::test::FakePrompt prompt;
    platform::SystemClock clock;
    std::vector<std::vector<std::uint8_t>> frames;
    serial::CommLink link{ports,
                          std::make_unique<serial::WatchedReceiver>(
                              ports, clock,
                              serial::ReceiverEvents{[this](std::span<const std::uint8_t> f) {
                                                         frames.emplace_back(f.begin(), f.end());
                                                     },
                                                     {}})};
    session::PortOpener opener{link, ini, prompt};
    session::Transmitter transmitter{link, opener, prompt};
    serial::CommSettings settings{};
    serial::ComPortMap comPorts{ini, {}};
    QWidget mainWindow;
};

TEST_F(CommSettingsFlowPtyTest, SetWhileOpenReopensTheTerminal) {
    settings = serial::LoadCommSettings(ini);
    ASSERT_EQ(Flow().OpenCommPort(), session::OpenOutcome::Opened);
    link.SetReceivePaused(false);

    bool receivingWhileShown = false;
    ShowingActs acts({[&](CommSettingsDialog& d) {
        // Sent while the dialog is up: received and ended by the quiet time
        // behind it, as between showings.
        pty.Send({0x09, 0x09, 0x09, 0x09, 0x09});
        QElapsedTimer waited;
        waited.start();
        while (frames.empty() && waited.elapsed() < 5000) QTest::qWait(20);
        receivingWhileShown = !link.ReceivePaused() && frames.size() == 1;
        d.findChild<QComboBox*>(QStringLiteral("RSSet(0)"))->setCurrentIndex(4);
        d.findChild<QPushButton*>(QStringLiteral("CmdSet(0)"))->click();
    }});
    EXPECT_EQ(Flow().MenuCommSettings().reopen, session::OpenOutcome::Opened);

    EXPECT_EQ(acts.Left(), 0);
    EXPECT_TRUE(receivingWhileShown);
    EXPECT_FALSE(link.ReceivePaused());
    EXPECT_TRUE(prompt.shown.empty());
    ASSERT_TRUE(link.PortOpen());
    EXPECT_EQ(settings.baudRate, 4);
    EXPECT_EQ(ini.GetIniString("COM", "hCommDev"), std::to_string(link.hCommDev()));

    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<std::uint8_t>(5, 0x09)));
    pty.Send({0x01, 0x02, 0x03});
    AwaitFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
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
    serial::CommLink link{ports, nullptr};
    session::PortOpener opener{link, ini, prompt};
    session::Transmitter transmitter{link, opener, prompt};
    serial::CommSettings settings{};
    QWidget mainWindow;
};

TEST_F(AssignedNumberPtyTest, ThePortChosenByItsShownNumberOpensAndKeepsTheNumber) {
    settings = serial::LoadCommSettings(ini);
    prompt.answers = {platform::Answer::No};  // COM1 cannot be opened: not forced
    QString listed;
    ShowingActs acts({[&listed](CommSettingsDialog& d) {
        listed = d.findChild<QPlainTextEdit*>()->toPlainText();
        d.findChild<QComboBox*>(QStringLiteral("RSSet(4)"))->setCurrentIndex(1);  // COM2
        d.findChild<QPushButton*>(QStringLiteral("CmdSet(0)"))->click();
    }});
    ASSERT_EQ(CommSettingsFlow(settings, link, opener, transmitter, prompt, comPorts, &mainWindow)
                  .OpenCommPort(),
              session::OpenOutcome::Opened);

    EXPECT_EQ(acts.Left(), 0);
    EXPECT_EQ(listed.toStdString(), "FT232R USB UART (COM2: " + pty.SlaveName() + ")");
    EXPECT_EQ(settings.comPort, 1);
    EXPECT_EQ(ini.GetIniString("PORTS", "COM2"), adapterLink);
    EXPECT_EQ(ini.GetIniString("PORTS", "COM1"), byIdDir + "/usb-Prolific_gone-port0");

    std::uint8_t byte = 0;
    std::int32_t read = 0;
    pty.Send({0x5A});
    for (int attempt = 0; attempt < 200 && read == 0; ++attempt) {
        std::int32_t waiting = 0;
        if (ports.BytesWaiting(link.hCommDev(), waiting) && waiting > 0) {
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
