/*
 * Sends blocks through the transmitter against a port whose writes can be made to fail and a
 * prompt whose answers are scripted beforehand. A test sets ports.writeFailures and
 * prompt.answers, calls SendBytes, then compares the outcome with what the port logged and what
 * the prompt showed. Retry writes the block again, Ignore drops it and inhibits further sending
 * until SettingsAccepted, and Abort closes the port.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/CaseName.h"
#include "tests/session/PortFixture.h"

namespace h8::test {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using session::SendOutcome;
namespace messages = session::messages;

// Counts up from first, so Bytes(16, 0x30) gives 0x30 to 0x3F. With no byte repeated, a shifted or
// partly sent block cannot compare equal to the whole one.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

struct SendCase {
    const char* what;
    int writeFailures;
    std::vector<Answer> answers;
    // Failed attempts count too: two failures answered by Retry, Retry make three writes, the last
    // of which succeeds.
    std::size_t writes;
    bool inhibited;
};

class SendFixture : public PortFixture {
  protected:
    void SetUp() override {
        settings = serial::LoadCommSettings(ini);
        OpenCom1();
    }
    const std::vector<std::uint8_t> block = Bytes(16, 0x30);
};

class SendTest : public SendFixture, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendTest, FailedWritesAskAndRetrySendsTheWholeBlock) {
    const SendCase& c = GetParam();
    ports.writeFailures = c.writeFailures;
    prompt.answers.assign(c.answers.begin(), c.answers.end());

    // Starts at a value that neither outcome expects, so the check for 0 or 16 also proves that
    // SendBytes stored a count.
    std::int32_t written = -1;
    EXPECT_EQ(transmitter.SendBytes(block, &written),
              c.inhibited ? SendOutcome::Dropped : SendOutcome::Sent)
        << c.what;
    EXPECT_EQ(written, c.inhibited ? 0 : 16) << c.what;

    EXPECT_EQ(ports.sent.size(), c.inhibited ? 0u : 1u) << c.what;
    if (!ports.sent.empty()) {
        EXPECT_EQ(ports.sent[0], block);
    }
    EXPECT_EQ(std::count(ports.log.begin(), ports.log.end(), "Write"), static_cast<long>(c.writes));
    // One prompt per failed write. In "retry, then ignore" two writes fail, two prompts appear and
    // nothing is sent.
    ASSERT_EQ(prompt.shown.size(), c.answers.size());
    for (const auto& shown : prompt.shown) {
        EXPECT_EQ(shown.text, Text(messages::kDeviceCheck));
        EXPECT_EQ(shown.buttons, Buttons::AbortRetryIgnore);
        EXPECT_EQ(shown.icon, Icon::None);
    }
    EXPECT_EQ(transmitter.TxInhibit(), c.inhibited);
    // Ignore stops the sending but, unlike Abort, leaves the port open.
    EXPECT_TRUE(link.PortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SendTest,
    ::testing::Values(SendCase{"written at once", 0, {}, 1, false},
                      SendCase{"retry once", 1, {Answer::Retry}, 2, false},
                      SendCase{"retry twice", 2, {Answer::Retry, Answer::Retry}, 3, false},
                      SendCase{"ignore", 1, {Answer::Ignore}, 1, true},
                      SendCase{"retry, then ignore", 2, {Answer::Retry, Answer::Ignore}, 2, true}),
    h8::test::ByWhat());

TEST_F(SendFixture, AfterIgnoreSendsNothingUntilTheInhibitIsCleared) {
    ports.writeFailures = 1;
    prompt.answers = {Answer::Ignore};
    EXPECT_EQ(transmitter.SendBytes(std::span(block.data(), 16)), SendOutcome::Dropped);
    // From here the log can only hold what the two inhibited sends do. The prompt list is not
    // cleared, so its size stays 1 from the first send.
    ports.log.clear();

    EXPECT_EQ(transmitter.SendBytes(std::span(block.data(), 16)), SendOutcome::Dropped);
    EXPECT_EQ(transmitter.SendBytes(std::span(block.data(), 16)), SendOutcome::Dropped);
    EXPECT_TRUE(ports.log.empty());
    EXPECT_EQ(prompt.shown.size(), 1u);

    // The single scripted failure was used up by the first send, so once the inhibit is lifted
    // this write succeeds.
    transmitter.SettingsAccepted();
    EXPECT_EQ(transmitter.SendBytes(std::span(block.data(), 16)), SendOutcome::Sent);
    ASSERT_EQ(ports.sent.size(), 1u);
    EXPECT_EQ(ports.sent[0], block);
}

TEST_F(SendFixture, AbortClosesThePortAndEnds) {
    const std::string before = IniText();
    ports.writeFailures = 1;
    prompt.answers = {Answer::Abort};
    // Taken while the port is still open, to compare with the handle that gets closed.
    const auto handle = link.hCommDev();

    // The outcome that ends the program (ExitStatus::TransmitAbandoned).
    std::int32_t written = -1;
    EXPECT_EQ(transmitter.SendBytes(std::span(block.data(), 16), &written), SendOutcome::Abandoned);

    EXPECT_EQ(written, 0);
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(std::count(ports.log.begin(), ports.log.end(), "Write"), 1) << "not written again";
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_EQ(ports.closed, std::vector<std::int32_t>{handle});
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(IniText(), before);
}

TEST_F(SendFixture, SendOnAClosedPortFailsAndAsks) {
    opener.CloseCommPort();
    // No write failure is scripted here: the closed port alone makes the send fail and brings up
    // the prompt.
    prompt.answers = {Answer::Ignore};
    EXPECT_EQ(transmitter.SendBytes(std::span(block.data(), 16)), SendOutcome::Dropped);
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_TRUE(transmitter.TxInhibit());
}

}  // namespace
}  // namespace h8::test
