#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/CommLink.h"
#include "session/PortOpener.h"
#include "session/SetCommand.h"
#include "session/Transmitter.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"
#include "support/FakeSerialDevice.h"
#include "support/Fakes.h"
#include "support/Pty.h"
#include "support/RecordingSink.h"

namespace h8::session {
namespace {

namespace keys = settings::keys;

std::array<QString, 4> Texts(const std::array<const char*, 4>& boxes) {
    std::array<QString, 4> t;
    for (std::size_t i = 0; i < 4; ++i) t[i] = QString::fromUtf8(boxes[i]);
    return t;
}

// 設定 over a fake port with a folder whose [LIMITS] the test writes.
class SetLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ports.anyName = true;
        ASSERT_EQ(link.Open(serial::CommSettings{}), serial::OpenResult::Opened);
        command.SetRecordSink(&sink);
    }
    void WriteLimits(const std::string& lines) {
        test::WriteFileBytes(ini.IniPath().string(), "[LIMITS]\r\n" + lines);
    }

    test::TempDir dir;
    settings::IniFile ini{dir.File(keys::kFileName)};
    test::FakeSerialDevice ports;
    test::FakePrompt prompt;
    serial::CommLink link{ports, nullptr};
    PortOpener opener{link, ini, prompt};
    Transmitter transmitter{link, opener, prompt};
    SetCommand command{transmitter, ini, prompt, QLocale(QLocale::C)};
    test::RecordingSink sink;
};

TEST_F(SetLimitsTest, WithoutLimitsTheOperatorsSetIsSentAsBefore) {
    EXPECT_EQ(command.Execute(Texts({"1850", "5", "1", "0"})), SetOutcome{});
    EXPECT_EQ(ports.sent.size(), 1u);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_FALSE(command.LastRefusal());
    EXPECT_TRUE(command.LastReachedLine());
}

TEST_F(SetLimitsTest, OutsideWrittenLimitsTheOperatorIsToldAndNothingIsSentOrStored) {
    WriteLimits("MaxSetTemperature=250\r\nMaxP=0.1\r\n");
    EXPECT_EQ(command.Execute(Texts({"1850", "0.05", "0", "0"})), SetOutcome{});
    EXPECT_TRUE(ports.sent.empty());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_TRUE(prompt.shown[0].modal);
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral("MaxSetTemperature")));
    EXPECT_EQ(ini.GetIniString(keys::kSet, keys::kTs), keys::kMissing);
    ASSERT_TRUE(command.LastRefusal());
    EXPECT_EQ(command.LastRefusal()->kind, RefusalKind::AboveLimit);
    EXPECT_TRUE(sink.events.empty());

    // Inside them it goes out, and the record names no source.
    EXPECT_EQ(command.Execute(Texts({"250", "0.1", "0", "0"})), SetOutcome{});
    EXPECT_EQ(ports.sent.size(), 1u);
    EXPECT_EQ(prompt.shown.size(), 1u);
    ASSERT_EQ(sink.events.size(), 1u);
}

TEST_F(SetLimitsTest, ARequestsSetIsRefusedWithoutABoxAndCarriesItsSource) {
    WriteLimits("MaxP=0.1\r\n");
    EXPECT_EQ(command.ExecuteFor(Texts({"200", "0.2", "0", "0"}), "h8view"), SetOutcome{});
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_TRUE(prompt.shown.empty());
    ASSERT_TRUE(command.LastRefusal());

    EXPECT_EQ(command.ExecuteFor(Texts({"200", "0.05", "0", "0"}), "h8view"), SetOutcome{});
    EXPECT_EQ(ports.sent.size(), 1u);
    ASSERT_EQ(sink.sources.size(), 1u);
    EXPECT_EQ(sink.sources[0], "h8view");
}

}  // namespace
}  // namespace h8::session
