#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/ComPorts.h"
#include "serial/CommLink.h"
#include "serial/PosixSerialDevice.h"
#include "session/Messages.h"
#include "session/PortOpener.h"
#include "session/SetCommand.h"
#include "session/Transmitter.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"
#include "support/CaseName.h"
#include "support/FakeSerialDevice.h"
#include "support/Fakes.h"
#include "support/Pty.h"
#include "support/RecordingSink.h"

namespace h8::session {
// How a failed expectation shows an outcome.
static void PrintTo(const SetOutcome& outcome, std::ostream* os) {
    *os << "{failedBox " << (outcome.failedBox ? std::to_string(*outcome.failedBox) : "none")
        << (outcome.abandoned ? ", abandoned}" : "}");
}
}  // namespace h8::session

namespace h8::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using session::SetCommand;
using session::SetOutcome;
// No box failed and the program goes on: the frame was handed to the
// transmitter and the keys were stored.
const SetOutcome kStored{};
namespace keys = settings::keys;

const Bytes kWorkedExample = {0x07, 0xD0, 0x00, 0x01, 0x38, 0x80, 0x00, 0x00,
                              0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

std::array<QString, 4> Texts(const std::array<const char*, 4>& boxes) {
    std::array<QString, 4> t;
    for (std::size_t i = 0; i < 4; ++i) t[i] = QString::fromUtf8(boxes[i]);
    return t;
}

class SetCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ports.anyName = true;
        ASSERT_EQ(link.Open(serial::CommSettings{}), serial::OpenResult::Opened);
        prompt.shown.clear();
    }

    // The operator answered a failed write with Ignore.
    void Inhibit() {
        ports.writeFailures = 1;
        prompt.answers = {platform::Answer::Ignore};
        const std::uint8_t block[1] = {0};
        ASSERT_EQ(transmitter.SendBytes(block), session::SendOutcome::Dropped);
        ASSERT_TRUE(transmitter.TxInhibit());
        prompt.shown.clear();
    }

    std::array<std::string, 4> StoredSet() const {
        return {ini.GetIniString(keys::kSet, keys::kTs), ini.GetIniString(keys::kSet, keys::kPs),
                ini.GetIniString(keys::kSet, keys::kIs), ini.GetIniString(keys::kSet, keys::kDs)};
    }
    std::string IniBytes() const { return test::ReadFileBytes(ini.IniPath().string()); }

    test::TempDir dir;
    settings::IniFile ini{dir.File(keys::kFileName)};
    test::FakeSerialDevice ports;
    test::FakePrompt prompt;
    test::FakeClock clock;
    serial::CommLink link{ports, nullptr};
    session::PortOpener opener{link, ini, prompt};
    session::Transmitter transmitter{link, opener, prompt};
    SetCommand command{transmitter, ini, prompt, QLocale(QLocale::Japanese)};
};

TEST_F(SetCommandTest, DesignTextsSendTheWorkedExampleAndStoreTheNumbers) {
    EXPECT_EQ(command.Execute(Texts({"200", "0.008", "0.00001", "0"})), kStored);
    ASSERT_EQ(ports.sent.size(), 1u);
    EXPECT_EQ(ports.sent[0], kWorkedExample);
    EXPECT_TRUE(prompt.shown.empty());
    const std::array<std::string, 4> stored = {"200", ".008", "1E-05", "0"};
    EXPECT_EQ(StoredSet(), stored);
}

struct StoreCase {
    std::array<const char*, 4> boxes;
    std::array<std::string, 4> stored;  // as read back; the reader drops the leading blank
};

void PrintTo(const StoreCase& c, std::ostream* os) {
    for (const char* box : c.boxes) *os << '"' << box << "\" ";
}

class SetCommandStoreTest : public SetCommandTest,
                            public ::testing::WithParamInterface<StoreCase> {};

TEST_P(SetCommandStoreTest, StoresTheNumberTextNotTheTyping) {
    EXPECT_EQ(command.Execute(Texts(GetParam().boxes)), kStored);
    EXPECT_EQ(ports.sent.size(), 1u);
    EXPECT_EQ(StoredSet(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Texts, SetCommandStoreTest,
                         ::testing::Values(StoreCase{{"  200  ", "0.000000049", "1E-05", "0"},
                                                     {"200", "4.9E-08", "1E-05", "0"}},
                                           StoreCase{{"-5", "-0.008", "+0.5", "100"},
                                                     {"-5", "-.008", ".5", "100"}},
                                           StoreCase{{"12.25", "214.7483647", "0.0000001", "1e-5"},
                                                     {"12.25", "214.7483647", "1E-07", "1E-05"}}),
                         [](const auto& info) {
                             return h8::test::NumberedCaseName(
                                 info.index, {info.param.boxes[0], info.param.boxes[1],
                                              info.param.boxes[2], info.param.boxes[3]});
                         });

struct FailCase {
    std::array<const char*, 4> boxes;
    int failedBox;
    const char* message;  // UTF-8
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << "box " << c.failedBox;
}

class SetCommandFailTest : public SetCommandTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SetCommandFailTest, NamesTheBoxAndNeitherSendsNorStores) {
    const auto& c = GetParam();
    const std::string before = IniBytes();
    EXPECT_EQ(command.Execute(Texts(c.boxes)), SetOutcome{c.failedBox});
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(prompt.shown[0].buttons, platform::Buttons::Ok);
    EXPECT_EQ(prompt.shown[0].icon, platform::Icon::Exclamation);
    EXPECT_TRUE(prompt.shown[0].modal);
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_EQ(IniBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SetCommandFailTest,
    ::testing::Values(
        FailCase{{"", "0.008", "0.00001", "0"}, 0, "設定温度の値が正しくありません。"},
        FailCase{{"200abc", "0.008", "0.00001", "0"}, 0, "設定温度の値が正しくありません。"},
        FailCase{{"200", "214.7483648", "0.00001", "0"}, 1, "Pの値が正しくありません。"},
        FailCase{{"200", "0.008", "???", "???"}, 2, "Iの値が正しくありません。"},
        FailCase{{"200", "0.008", "0.00001", "???"},
                 3,
                 "Dの値が正しくありません。Mon0.ini の [SET] Ds を正しい値に直してください。"}),
    [](const auto& info) {
        return h8::test::NumberedCaseName(info.index,
                                          {"box", std::to_string(info.param.failedBox)});
    });

TEST_F(SetCommandTest, WithTransmitInhibitedSendsNothingAndStillStores) {
    Inhibit();
    EXPECT_EQ(command.Execute(Texts({"150", "0.01", "0.00002", "0"})), kStored);
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_TRUE(prompt.shown.empty());
    const std::array<std::string, 4> stored = {"150", ".01", "2E-05", "0"};
    EXPECT_EQ(StoredSet(), stored);
}

TEST_F(SetCommandTest, AFailedPressLeavesEarlierFieldsAndTheNextPressRewritesAll) {
    ASSERT_EQ(command.Execute(Texts({"-5", "-0.008", "-0.008", "-0.008"})), kStored);
    ASSERT_EQ(command.Execute(Texts({"200", "0.008", "???", "0"})), SetOutcome{2});
    const Bytes afterFailure = {0x07, 0xD0, 0x00, 0x01, 0x38, 0x80, 0xFF,
                                0xFE, 0xC7, 0x80, 0xFF, 0xFE, 0xC7, 0x80};
    const auto& buffer = command.Buffer();
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 14), afterFailure);

    ASSERT_EQ(command.Execute(Texts({"200", "0.008", "0.00001", "0"})), kStored);
    ASSERT_EQ(ports.sent.size(), 2u);
    EXPECT_EQ(ports.sent[1], kWorkedExample);
    // Bytes 14 and up are never written: zero on every press.
    for (const auto& frame : ports.sent) {
        ASSERT_EQ(frame.size(), 16u);
        EXPECT_EQ(frame[14], 0);
        EXPECT_EQ(frame[15], 0);
    }
    for (int i = 14; i < kParamBufferSize; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
}

// The operator's answer to a failed write decides whether the keys are stored.
struct WriteFailureCase {
    const char* name;
    platform::Answer answer;
    bool ends;
    std::size_t framesSent;
    bool stored;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SetCommandWriteFailureTest : public SetCommandTest,
                                   public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(SetCommandWriteFailureTest, StoresOnlyWhenTheProgramGoesOn) {
    const auto& c = GetParam();
    ports.writeFailures = 1;
    prompt.answers = {c.answer};
    test::RecordingSink sink;
    command.SetRecordSink(&sink);
    const auto texts = Texts({"200", "0.008", "0.00001", "0"});
    // Abort gives the outcome that ends the program (TransmitAbandoned).
    EXPECT_EQ(command.Execute(texts), (SetOutcome{std::nullopt, c.ends}));
    EXPECT_EQ(ports.sent.size(), c.framesSent);
    EXPECT_EQ(sink.events.size(), c.framesSent) << "recorded is what went out";
    EXPECT_EQ(ini.GetIniString(keys::kSet, keys::kTs), c.stored ? "200" : keys::kMissing);
    EXPECT_EQ(ini.GetIniString(keys::kSet, keys::kDs), c.stored ? "0" : keys::kMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SetCommandWriteFailureTest,
    ::testing::Values(WriteFailureCase{"Abort", platform::Answer::Abort, true, 0, false},
                      WriteFailureCase{"Retry", platform::Answer::Retry, false, 1, true},
                      WriteFailureCase{"Ignore", platform::Answer::Ignore, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The record hears of a 設定 only when its frame was handed to the port, and
// tells a frame cut short by the write time-out from one written whole.
struct SinkCase {
    const char* name;
    bool inhibited;
    int failWrites;
    std::vector<platform::Answer> answers;
    std::vector<std::int32_t> shortWrites;  // what the writes take before they time out
    const char* event;                      // nullptr: nothing recorded
    std::size_t bytesOut;                   // of the frame, on the line
};

void PrintTo(const SinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SetCommandSinkTest : public SetCommandTest, public ::testing::WithParamInterface<SinkCase> {};

TEST_P(SetCommandSinkTest, RecordsWhatReachedTheLine) {
    const auto& c = GetParam();
    test::RecordingSink sink;
    command.SetRecordSink(&sink);
    if (c.inhibited) Inhibit();
    ports.writeFailures = c.failWrites;
    ports.shortWrites.assign(c.shortWrites.begin(), c.shortWrites.end());
    prompt.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(command.Execute(Texts({"150", "0.01", "0.00002", "0"})), kStored);
    // Stored either way: the keys follow the press, not the line.
    EXPECT_EQ(ini.GetIniString(keys::kSet, keys::kTs), "150");
    EXPECT_EQ(prompt.shown.size(), c.answers.size());
    if (c.event == nullptr) {
        EXPECT_TRUE(sink.events.empty());
        EXPECT_TRUE(ports.sent.empty());
        return;
    }
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0], c.event);
    ASSERT_EQ(ports.sent.size(), 1u);
    EXPECT_EQ(ports.sent[0].size(), c.bytesOut);
    // The record carries the whole frame that was meant, whatever went out.
    const Bytes frame(sink.frames[0].begin(), sink.frames[0].begin() + kParamFrameSize);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.bytesOut)),
              ports.sent[0]);
    EXPECT_EQ(frame[0], 0x05);  // 1500 is 05DC
    EXPECT_EQ(frame[1], 0xDC);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SetCommandSinkTest,
    ::testing::Values(
        SinkCase{"Sent", false, 0, {}, {}, "set 150.000000 0.010000 0.000020 0.000000", 16},
        SinkCase{"SentOnRetry",
                 false,
                 1,
                 {platform::Answer::Retry},
                 {},
                 "set 150.000000 0.010000 0.000020 0.000000",
                 16},
        SinkCase{"Ignored", false, 1, {platform::Answer::Ignore}, {}, nullptr, 0},
        SinkCase{"Inhibited", true, 0, {}, {}, nullptr, 0},
        // XOFF from the controller before the press: the write times out
        // with nothing written; the operator is asked as for a failed
        // write, and 無視 sends nothing more.
        SinkCase{"HeldByXoff",
                 false,
                 0,
                 {platform::Answer::Ignore},
                 {0},
                 "set_short 0 150.000000 0.010000 0.000020 0.000000",
                 0},
        SinkCase{"HeldAfterNineBytes",
                 false,
                 0,
                 {platform::Answer::Ignore},
                 {9},
                 "set_short 9 150.000000 0.010000 0.000020 0.000000",
                 9},
        SinkCase{"AllButTheLastByte",
                 false,
                 0,
                 {platform::Answer::Ignore},
                 {15},
                 "set_short 15 150.000000 0.010000 0.000020 0.000000",
                 15}),
    [](const auto& info) { return std::string(info.param.name); });

// A write cut short is told as a failed one: the same box, and 再試行 writes
// the whole frame again; the record has a row for each write.  中止 ends.
TEST_F(SetCommandTest, AFrameCutShortIsAskedAboutAsAFailedWrite) {
    test::RecordingSink sink;
    command.SetRecordSink(&sink);
    ports.shortWrites.assign({9});
    prompt.answers = {platform::Answer::Retry};
    EXPECT_EQ(command.Execute(Texts({"150", "0.01", "0.00002", "0"})), kStored);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(session::messages::kDeviceCheck));
    EXPECT_EQ(prompt.shown[0].buttons, platform::Buttons::AbortRetryIgnore);
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"set_short 9 150.000000 0.010000 0.000020 0.000000",
                                        "set 150.000000 0.010000 0.000020 0.000000"}));
    ASSERT_EQ(ports.sent.size(), 2u);
    EXPECT_EQ(ports.sent[0].size(), 9u);
    EXPECT_EQ(ports.sent[1].size(), 16u);

    ports.shortWrites.assign({0});
    prompt.answers = {platform::Answer::Abort};
    EXPECT_EQ(command.Execute(Texts({"160", "0.01", "0.00002", "0"})),
              (SetOutcome{std::nullopt, true}));
    EXPECT_EQ(ini.GetIniString(keys::kSet, keys::kTs), "150") << "nothing stored on 中止";
}

TEST(SetCommandOverPtyTest, TheControllerReceivesTheSixteenBytes) {
    test::PtyPair pty;
    test::TempDir dir;
    test::WriteFileBytes(dir.File(keys::kFileName), "[PORTS]\r\nCOM1=" + pty.SlaveName() + "\r\n");
    settings::IniFile ini(dir.File(keys::kFileName));
    serial::PosixSerialDevice ports(
        [&ini](const std::string& name) { return serial::ResolveDevicePath(ini, name); });
    test::FakePrompt prompt;
    platform::SystemClock clock;
    serial::CommLink link(ports, nullptr);
    session::PortOpener opener(link, ini, prompt);
    session::Transmitter transmitter(link, opener, prompt);
    serial::CommSettings settings = serial::LoadCommSettings(ini);
    ASSERT_EQ(opener.OpenCommPort(settings, {}), session::OpenOutcome::Opened);
    SetCommand command(transmitter, ini, prompt, QLocale(QLocale::Japanese));

    EXPECT_EQ(command.Execute(Texts({"200", "0.008", "0.00001", "0"})), kStored);
    EXPECT_EQ(pty.Receive(2000, kWorkedExample.size()), kWorkedExample);
    EXPECT_TRUE(prompt.shown.empty());
    opener.CloseCommPort();
}

// With XON/XOFF on, a controller that sent XOFF holds the line: 設定 writes
// nothing, the write times out, the record says so and the operator is
// asked; the controller sends XON meanwhile, and 再試行 puts the frame out
// whole, and alone.
class XonThenRetry final : public platform::OperatorPrompt {
  public:
    explicit XonThenRetry(test::PtyPair& pty) : pty_(pty) {}
    platform::Answer Ask(const QString& text, platform::Buttons, platform::Icon) override {
        asked.push_back(text);
        pty_.Send({0x11});  // XON
        return platform::Answer::Retry;
    }
    void Notify(const QString&) override {}
    std::vector<QString> asked;

  private:
    test::PtyPair& pty_;
};

TEST(SetCommandOverPtyTest, AFrameHeldByXoffIsRecordedAsShort) {
    test::PtyPair pty;
    test::TempDir dir;
    test::WriteFileBytes(dir.File(keys::kFileName),
                         "[PORTS]\r\nCOM1=" + pty.SlaveName() + "\r\n[COM]\r\nXFLOW=1\r\n");
    settings::IniFile ini(dir.File(keys::kFileName));
    serial::PosixSerialDevice ports(
        [&ini](const std::string& name) { return serial::ResolveDevicePath(ini, name); });
    test::FakePrompt prompt;
    serial::CommLink link(ports, nullptr);
    session::PortOpener opener(link, ini, prompt);
    session::Transmitter transmitter(link, opener, prompt);
    serial::CommSettings settings = serial::LoadCommSettings(ini);
    ASSERT_EQ(settings.xFlow, 1);
    ASSERT_EQ(opener.OpenCommPort(settings, {}), session::OpenOutcome::Opened);
    SetCommand command(transmitter, ini, prompt, QLocale(QLocale::Japanese));
    test::RecordingSink sink;
    command.SetRecordSink(&sink);

    pty.Send({0x13});  // XOFF
    // The line discipline takes the XOFF when it reads it: a byte sent
    // after it is seen only once the XOFF has been acted on.
    pty.Send({0x5A});
    std::int32_t waiting = 0;
    for (int i = 0; i < 2000 && waiting == 0; ++i) {
        ASSERT_TRUE(ports.BytesWaiting(link.hCommDev(), waiting));
        if (waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, 1);

    XonThenRetry operatorAnswers(pty);
    session::Transmitter asking(link, opener, operatorAnswers);
    SetCommand pressed(asking, ini, operatorAnswers, QLocale(QLocale::Japanese));
    pressed.SetRecordSink(&sink);
    EXPECT_EQ(pressed.Execute(Texts({"200", "0.008", "0.00001", "0"})), kStored);
    EXPECT_EQ(operatorAnswers.asked,
              std::vector<QString>{QString::fromUtf8(session::messages::kDeviceCheck)});
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0], "set_short 0 200.000000 0.008000 0.000010 0.000000");
    EXPECT_EQ(sink.events[1], "set 200.000000 0.008000 0.000010 0.000000");
    EXPECT_EQ(pty.Receive(2000, 16), kWorkedExample);
    EXPECT_TRUE(pty.Receive(300).empty());
    opener.CloseCommPort();
}

}  // namespace
}  // namespace h8::protocol
