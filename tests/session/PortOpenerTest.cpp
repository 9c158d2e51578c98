#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/Mon0Ini.h"
#include "support/CaseName.h"
#include "tests/session/PortFixture.h"

namespace h8::test {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
namespace messages = session::messages;

using session::OpenOutcome;

using OpenTest = PortFixture;

TEST_F(OpenTest, WithoutSettingsFileOpensCom1At4800Even8N1AndRecordsTheHandle) {
    ports.reported.baudRate = 38400;
    ports.reported.xonXoffOut = true;
    ports.reported.xonXoffIn = true;
    settings = serial::LoadCommSettings(ini);
    ports.present.insert("com1");

    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);

    EXPECT_TRUE(link.PortOpen());
    EXPECT_EQ(link.hCommDev(), 7);
    EXPECT_EQ(ports.opened, std::vector<std::string>{"com1"});
    ASSERT_EQ(ports.applied.size(), 1u);
    const serial::LineSettings& line = ports.applied[0];
    EXPECT_EQ(line.baudRate, 4800);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 2);
    EXPECT_EQ(line.stopBits, serial::kOneStopBit);
    EXPECT_FALSE(line.xonXoffOut);
    EXPECT_FALSE(line.xonXoffIn);
    EXPECT_EQ(ports.queueSizes, (std::vector<std::int32_t>{12800, 1200}));
    ASSERT_EQ(ports.timeouts.size(), 1u);
    EXPECT_EQ(ports.timeouts[0].readIntervalMs, 100);
    EXPECT_EQ(ports.timeouts[0].readPerByteMs, 1);
    EXPECT_EQ(ports.timeouts[0].readBaseMs, 100);
    EXPECT_EQ(ports.timeouts[0].writePerByteMs, 1);
    EXPECT_EQ(ports.timeouts[0].writeBaseMs, 100);
    EXPECT_EQ(Com("hCommDev"), "7");
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OpenTest, HandleIsRecordedBeforeTheLineIsConfigured) {
    // The key is written as soon as the device opens, so it stays even when
    // the settings are then refused.
    ports.accept = [](const serial::LineSettings&) { return false; };
    ports.nextHandle = 41;
    settings = serial::LoadCommSettings(ini);
    ports.present.insert("com1");

    EXPECT_EQ(OpenCommPort(), OpenOutcome::NotOpened);
    EXPECT_EQ(Com("hCommDev"), "41");
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(ports.closed, std::vector<std::int32_t>{41});
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(ports.timeouts.size(), 0u);

    // Every later opening records its own handle.
    ports.accept = nullptr;
    ports.nextHandle = 12;
    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    EXPECT_EQ(Com("hCommDev"), "12");
}

TEST_F(OpenTest, LoadReadsTheEightKeysAndSaveWritesThemBack) {
    WriteFileBytes(dir.File("Mon0.ini"),
                   "[COM]\r\nCOMPORT=4\r\nBAUDRATE=-1\r\nDATASIZE=0\r\nSTOPBIT=1\r\n"
                   "PARITY=3\r\nXFLOW=1\r\nRxCRLF=1\r\nTxCRLF=0\r\n");
    settings = serial::LoadCommSettings(ini);
    const serial::CommSettings expected{4, -1, 0, 1, 3, 1, 1, 0};
    EXPECT_EQ(settings, expected);

    // Saving with the port closed writes the keys and calls nothing.
    settings.comPort = 28;
    settings.baudRate = -7;
    ports.log.clear();
    opener.SaveCommSettings(settings);
    EXPECT_TRUE(ports.log.empty());
    EXPECT_EQ(serial::LoadCommSettings(ini), (serial::CommSettings{28, -7, 0, 1, 3, 1, 1, 0}));
    EXPECT_EQ(IniText().find("hCommDev"), std::string::npos) << IniText();
}

TEST_F(OpenTest, SaveClosesAnOpenPortFirst) {
    settings = serial::LoadCommSettings(ini);
    OpenCom1();
    opener.SaveCommSettings(settings);
    EXPECT_EQ(ports.log, std::vector<std::string>{"Close"});
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(ini.GetIniString("COM", "TxCRLF"), "1");
}

struct NameCase {
    std::int16_t comPort;
    const char* device;
};

class OpenNameTest : public PortFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OpenNameTest, OpensTheDeviceOfTheIndex) {
    settings = serial::LoadCommSettings(ini);
    settings.comPort = GetParam().comPort;
    ports.present.insert(GetParam().device);
    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    EXPECT_EQ(ports.opened, std::vector<std::string>{GetParam().device});
}

INSTANTIATE_TEST_SUITE_P(Indices, OpenNameTest,
                         ::testing::Values(NameCase{0, "com1"}, NameCase{8, "com9"},
                                           NameCase{9, "\\\\.\\com10"},
                                           NameCase{28, "\\\\.\\com29"}),
                         [](const auto& info) {
                             return h8::test::NumberedCaseName(
                                 info.index, {"COMPORT", std::to_string(info.param.comPort),
                                              info.param.device});
                         });

TEST_F(OpenTest, IndexOutsideTheTableKeepsThePreviousName) {
    settings = serial::LoadCommSettings(ini);
    settings.comPort = 29;
    ports.present.insert("com3");
    prompt.answers = {Answer::No};
    showDialog = [](const serial::CommSettings& current) {
        serial::CommSettings picked = current;
        picked.comPort = 2;
        return picked;
    };

    // First pass: no name yet, so the open fails and the dialog picks com3.
    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"", "com3"}));
    EXPECT_EQ(settings.comPort, 2) << "what the dialog left is taken";

    opener.CloseCommPort();
    settings.comPort = -5;
    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    EXPECT_EQ(ports.opened.back(), "com3");
}

TEST_F(OpenTest, NoAlternatesThePromptAndTheDialogWhileTheDeviceIsMissing) {
    settings = serial::LoadCommSettings(ini);
    prompt.answers = {Answer::No, Answer::No, Answer::No};
    std::vector<std::size_t> promptsAtDialog;
    showDialog = [&](const serial::CommSettings& current) {
        promptsAtDialog.push_back(prompt.shown.size());
        // The second showing picks another port; the third makes it appear.
        serial::CommSettings left = current;
        if (promptsAtDialog.size() == 2) left.comPort = 1;
        if (promptsAtDialog.size() == 3) ports.present.insert("com2");
        return left;
    };

    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);

    EXPECT_EQ(promptsAtDialog, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"com1", "com1", "com2", "com2"}));
    ASSERT_EQ(prompt.shown.size(), 3u);
    for (const auto& shown : prompt.shown) {
        EXPECT_EQ(shown.text, Text(messages::kCannotOpenForce));
        EXPECT_EQ(shown.buttons, Buttons::YesNo);
        EXPECT_EQ(shown.icon, Icon::None);
        EXPECT_TRUE(shown.modal);
    }
    EXPECT_EQ(Com("hCommDev"), "7");
}

TEST_F(OpenTest, NoWithoutADialogSimplyTriesAgain) {
    settings = serial::LoadCommSettings(ini);
    ports.present.insert("com1");
    ports.failOpens = 2;
    prompt.answers = {Answer::No, Answer::No};
    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    EXPECT_EQ(ports.opened.size(), 3u);
    EXPECT_EQ(prompt.shown.size(), 2u);
}

TEST_F(OpenTest, YesMakesOneMoreAttemptOnTheSameDevice) {
    settings = serial::LoadCommSettings(ini);
    ports.present.insert("com1");
    ports.failOpens = 1;
    prompt.answers = {Answer::Yes};
    bool dialogShown = false;
    showDialog = [&](const serial::CommSettings& current) {
        dialogShown = true;
        return current;
    };

    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"com1", "com1"}));
    EXPECT_EQ(Com("hCommDev"), "7");
    EXPECT_TRUE(link.PortOpen());
}

TEST_F(OpenTest, YesWithTheDeviceStillMissingEndsWithoutSaving) {
    // A handle recorded by an earlier run must not be taken up.
    WriteFileBytes(dir.File("Mon0.ini"), "[COM]\r\nhCommDev= 5\r\n");
    const std::string before = IniText();
    ports.open.insert(5);
    settings = serial::LoadCommSettings(ini);
    prompt.answers = {Answer::Yes};
    bool dialogShown = false;
    showDialog = [&](const serial::CommSettings& current) {
        dialogShown = true;
        return current;
    };

    // The outcome that ends the program (ExitStatus::PortNotInitialised).
    EXPECT_EQ(OpenCommPort(), OpenOutcome::SetUpFailed);

    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(ports.opened.size(), 2u);
    EXPECT_EQ(ports.log, (std::vector<std::string>{"Open", "Open"}));
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[1].text, Text(messages::kInitFailed));
    EXPECT_EQ(prompt.shown[1].buttons, Buttons::Ok);
    EXPECT_EQ(prompt.shown[1].icon, Icon::None);
    EXPECT_EQ(IniText(), before);
    EXPECT_FALSE(link.PortOpen());
}

TEST_F(OpenTest, FailedQueueSetUpEndsAtOnce) {
    settings = serial::LoadCommSettings(ini);
    ports.present.insert("com1");
    ports.setupOk = false;

    EXPECT_EQ(OpenCommPort(), OpenOutcome::SetUpFailed);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, Text(messages::kInitFailed));
    EXPECT_EQ(prompt.shown[0].buttons, Buttons::Ok);
    EXPECT_EQ(prompt.shown[0].icon, Icon::None);
    EXPECT_EQ(ports.applied.size(), 0u);
    EXPECT_FALSE(link.PortOpen());
}

TEST_F(OpenTest, OpeningAnOpenPortAsksNothingElse) {
    settings = serial::LoadCommSettings(ini);
    OpenCom1();
    const auto handle = link.hCommDev();

    EXPECT_EQ(OpenCommPort(), OpenOutcome::AlreadyOpen);

    EXPECT_TRUE(ports.log.empty());
    EXPECT_TRUE(link.PortOpen());
    EXPECT_EQ(link.hCommDev(), handle);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, Text(messages::kAlreadyOpen));
    EXPECT_EQ(prompt.shown[0].buttons, Buttons::Ok);
    EXPECT_EQ(prompt.shown[0].icon, Icon::None);
}

TEST_F(OpenTest, UnreadableStateKeepsTheRecordOfTheLastOpen) {
    ports.reported.baudRate = 19200;
    ports.reported.xonLimit = 2048;
    settings = serial::LoadCommSettings(ini);
    settings.baudRate = 10;
    OpenCom1();
    opener.CloseCommPort();

    // The port now reports nothing; the speed kept by 11 is the last one.
    ports.getStateOk = false;
    ports.reported.baudRate = 300;
    settings.baudRate = 11;
    settings.xFlow = 2;
    ASSERT_EQ(OpenCommPort(), OpenOutcome::Opened);
    ASSERT_EQ(ports.applied.size(), 2u);
    EXPECT_EQ(ports.applied[1].baudRate, 19200);
    EXPECT_EQ(ports.applied[1].xonLimit, 2048);
}

TEST_F(OpenTest, CloseOfAClosedPortCallsNothing) {
    opener.CloseCommPort();
    EXPECT_TRUE(link.Close());
    EXPECT_TRUE(ports.log.empty());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OpenTest, FailedCloseWarnsAndKeepsThePortOpen) {
    settings = serial::LoadCommSettings(ini);
    OpenCom1();
    ports.closeOk = false;

    opener.CloseCommPort();

    EXPECT_TRUE(link.PortOpen());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, Text(messages::kCloseFailed));
    EXPECT_EQ(prompt.shown[0].buttons, Buttons::Ok);
    EXPECT_EQ(prompt.shown[0].icon, Icon::Exclamation);
    EXPECT_TRUE(prompt.shown[0].modal);

    ports.closeOk = true;
    opener.CloseCommPort();
    EXPECT_FALSE(link.PortOpen());
}

}  // namespace
}  // namespace h8::test
