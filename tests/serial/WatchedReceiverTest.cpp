#include <gtest/gtest.h>

#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "FakeSerialDevice.h"
#include "serial/WatchedReceiver.h"

namespace h8::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kFirst{0x21, 0x12, 0x34};
const Bytes kSecond{0x56, 0x78, 0x9A};
const Bytes kBoth{0x21, 0x12, 0x34, 0x56, 0x78, 0x9A};

// The receiver on an open handle of the scripted device, its tick counter
// the test's; the watch's wake-ups are raised by hand, the quiet timer is
// the receiver's own and fires on the event loop.
class WatchedReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ports.present.insert("com1");
        handle = ports.Open("com1");
        receiver.Attach(handle);
        receiver.SetPaused(false);
        ASSERT_NE(ports.watch, nullptr);
    }

    // Bytes on the line and the watch's wake-up for them.
    void Wake(const Bytes& bytes) {
        ports.Arrive(bytes);
        ASSERT_TRUE(ports.watch->Arrive());
        ASSERT_TRUE(ports.pending.empty()) << "read at once";
    }

    // Lets the quiet timer fire (its interval is real time) until `done`.
    bool RunUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 3000); }

    FakeClock clock{1000};
    FakeSerialDevice ports{&clock};
    std::vector<Bytes> frames;
    serial::WatchedReceiver receiver{
        ports, clock,
        serial::ReceiverEvents{
            [this](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); },
            {}}};
    std::int32_t handle = 0;
};

struct LateCase {
    int lateMs;       // past the quiet time, when the thread looks again
    bool watchFirst;  // the watch's wake-up runs before the overdue quiet timer
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.lateMs << " ms late, " << (c.watchFirst ? "the watch first" : "the timer first");
}

class LateLookTest : public WatchedReceiverTest, public ::testing::WithParamInterface<LateCase> {};

// The thread held up between two bursts of one frame for longer than the
// quiet time: whichever wake-up runs first when it goes on finds the second
// burst waiting, and it belongs to the frame.
TEST_P(LateLookTest, BytesFoundByALateLookBelongToTheFrame) {
    const auto [lateMs, watchFirst] = GetParam();
    Wake(kFirst);
    clock.now += 170 + lateMs;
    ports.Arrive(kSecond);
    if (watchFirst) {
        ASSERT_TRUE(ports.watch->Arrive());
    } else {
        ASSERT_TRUE(RunUntil([&] { return ports.pending.empty(); })) << "the quiet timer's look";
    }
    EXPECT_TRUE(ports.pending.empty());
    EXPECT_TRUE(frames.empty()) << "the frame goes on after the late look";

    // The frame ends when a look 170 ms after the late one finds nothing.
    clock.now += 170;
    ASSERT_TRUE(RunUntil([&] { return !frames.empty(); }));
    EXPECT_EQ(frames, std::vector<Bytes>{kBoth});
}

INSTANTIATE_TEST_SUITE_P(Delays, LateLookTest,
                         ::testing::Values(LateCase{50, true}, LateCase{50, false},
                                           LateCase{200, true}, LateCase{500, true},
                                           LateCase{500, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.lateMs) + "ms" +
                                    (info.param.watchFirst ? "WatchFirst" : "TimerFirst");
                         });

TEST_F(WatchedReceiverTest, ALookOnTimeThatFindsNothingEndsTheFrame) {
    Wake(kFirst);
    clock.now += 170;
    ASSERT_TRUE(RunUntil([&] { return !frames.empty(); }));
    clock.now += 100;
    Wake(kSecond);
    clock.now += 170;
    ASSERT_TRUE(RunUntil([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames, (std::vector<Bytes>{kFirst, kSecond}));
}

// Before the port closes, what it holds is read and the frame being
// collected ends with it: on the way out, for a reopen, for any close.
TEST_F(WatchedReceiverTest, DetachingFinishesTheFrameWithTheBytesStillWaiting) {
    const struct {
        const char* what;
        Bytes read;     // read before the close
        Bytes waiting;  // still in the queue at the close
        std::vector<Bytes> frames;
    } cases[] = {
        {"a frame read, its quiet time not over", kFirst, {}, {kFirst}},
        {"a frame read and more of it waiting", kFirst, kSecond, {kBoth}},
        {"a frame not yet read", {}, kSecond, {kSecond}},
        {"nothing on the line", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        receiver.Attach(handle);
        if (!c.read.empty()) Wake(c.read);
        ports.Arrive(c.waiting);
        receiver.Detach();
        EXPECT_EQ(frames, c.frames);
        EXPECT_TRUE(ports.pending.empty());
        EXPECT_EQ(ports.watch, nullptr) << "no longer watched";
    }
}

TEST_F(WatchedReceiverTest, PausingFinishesTheOpenFrameAndLeavesANewOneWaiting) {
    Wake(kFirst);
    ports.Arrive(kSecond);
    receiver.SetPaused(true);
    EXPECT_EQ(frames, std::vector<Bytes>{kBoth}) << "the bytes waiting belong to the open frame";

    // With no frame open, bytes wait for the end of the pause, and a close
    // meanwhile does not read them.
    receiver.SetPaused(false);
    ports.Arrive(kFirst);
    receiver.SetPaused(true);
    receiver.Detach();
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(ports.pending, kFirst);
}

}  // namespace
}  // namespace h8::test
