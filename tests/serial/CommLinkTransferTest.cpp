/*
 * Tests the receiving side of the serial link on a fake device and a fake clock, so waits cost no
 * real time. A frame is whatever arrives until the line has been quiet for more than 170 ms:
 * ReceiveFrame reads what waits, lets the time pass, looks again, and returns the byte count.
 * Tests queue bytes as timed arrivals, run the poller, then check the shared buffer rx, the
 * device's call log and the sizes read. Later tests cover frames that are too long, a failing read
 * and a closed port.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "LinkFixture.h"
#include "support/CaseName.h"

namespace h8::test {
namespace {

// Counts up from first and wraps after 255, so a byte that is lost or out of place shows up in a
// comparison.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

class ReceiveTest : public LinkFixture {
  protected:
    void SetUp() override {
        settings = serial::LoadCommSettings(ini);
        OpenCom1();
    }

    // The monitoring timer: every 50 ms a look, and a frame when bytes wait.
    std::vector<std::int32_t> RunTicks(int untilMs) {
        std::vector<std::int32_t> frames;
        // Simulated time moves in two ways: ReceiveFrame advances the clock by its own waits, and
        // an idle look adds 50 ms. The loop may therefore end later than untilMs, but it starts no
        // look after it.
        while (clock.now < untilMs) {
            if (poller.InputQueueCount(link.hCommDev()) > 0) {
                frames.push_back(poller.ReceiveFrame(link.hCommDev(), rx));
            } else {
                clock.now += 50;
            }
        }
        return frames;
    }
};

TEST_F(ReceiveTest, NothingWaitingReturnsAtOnceWithoutTouchingTheBuffer) {
    // A marker that would be overwritten if an empty look cleared or filled the buffer.
    rx[0] = 0x5a;
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 0);
    EXPECT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 0);
    EXPECT_EQ(rx[0], 0x5a);
    EXPECT_EQ(clock.slept, 0);
    EXPECT_TRUE(ports.readSizes.empty());
}

TEST_F(ReceiveTest, FiveBytesMakeOneReadOneWaitAndOneEmptyLook) {
    ports.Arrive({1, 2, 3, 4, 5});
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 5);
    // Drops the entry of the count just taken, so the log shows the calls of ReceiveFrame alone.
    ports.log.clear();

    EXPECT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 5);

    EXPECT_EQ(ports.log, (std::vector<std::string>{"BytesWaiting", "Read", "BytesWaiting"}));
    EXPECT_EQ(ports.readSizes, std::vector<std::int32_t>{5});
    EXPECT_EQ(clock.now, 171);  // the first reading past 170 ms
    // The sixth byte is still 0: nothing is written past the received length.
    EXPECT_EQ(std::vector<std::uint8_t>(rx.begin(), rx.begin() + 6),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0}));
}

struct BurstCase {
    const char* what;
    std::vector<FakeSerialDevice::Arrival> arrivals;
    std::vector<std::int32_t> frames;
};

class QuietLineTest : public ReceiveTest, public ::testing::WithParamInterface<BurstCase> {};

// The wait must exceed 170 ms, so the look falls at 171. Bytes that arrive at 171 still join the
// frame; at 172 they miss it, and a later tick picks them up as a frame of their own. Each read
// starts a new wait, which is why four bytes 150 ms apart form one frame although they span 450
// ms.
TEST_P(QuietLineTest, AFrameEndsAfter170QuietMilliseconds) {
    ports.arrivals = GetParam().arrivals;
    EXPECT_EQ(RunTicks(2000), GetParam().frames) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, QuietLineTest,
    ::testing::Values(
        BurstCase{"100 ms apart", {{0, Bytes(3, 1)}, {100, Bytes(4, 4)}}, {7}},
        BurstCase{"300 ms apart", {{0, Bytes(3, 1)}, {300, Bytes(4, 4)}}, {3, 4}},
        BurstCase{"at the look after the wait", {{0, Bytes(3, 1)}, {171, Bytes(4, 4)}}, {7}},
        BurstCase{"just after that look", {{0, Bytes(3, 1)}, {172, Bytes(4, 4)}}, {3, 4}},
        BurstCase{"gaps below 170 ms extend the frame",
                  {{0, Bytes(1, 1)}, {150, Bytes(1, 2)}, {300, Bytes(1, 3)}, {450, Bytes(1, 4)}},
                  {4}}),
    h8::test::ByWhat());

// The buffer is not cleared between frames: after 7 and then 3 bytes, positions 3 to 6 still hold
// 4, 5, 6, 7. The returned count is what tells a caller where the frame ends.
TEST_F(ReceiveTest, ShorterFrameLeavesTheTailOfTheOlderOne) {
    ports.Arrive(Bytes(7, 1));
    ASSERT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 7);
    ports.Arrive({0xa0, 0xa1, 0xa2});
    ASSERT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(rx.begin(), rx.begin() + 8),
              (std::vector<std::uint8_t>{0xa0, 0xa1, 0xa2, 4, 5, 6, 7, 0}));
}

TEST_F(ReceiveTest, MoreWaitingThanTheReadBufferIsReadInPasses) {
    std::vector<std::uint8_t> data(15000);
    // The pattern repeats every 251 bytes, so the second pass would begin with 12001 % 251 = 204.
    // Had it been written over the start of the buffer, the comparison below would notice.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
    ports.Arrive(data);

    EXPECT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), serial::kFrameBytes);

    // The rest waits for the next look and is read, but has no room.
    EXPECT_EQ(ports.readSizes, (std::vector<std::int32_t>{12001, 2999}));
    EXPECT_TRUE(ports.pending.empty());
    EXPECT_TRUE(std::equal(rx.begin(), rx.end(), data.begin()));
}

// Three bursts of 5000 make 15000 bytes. The third finds 12001 - 10000 = 2001 places left; its
// other 2999 bytes are still read from the device, but dropped.
TEST_F(ReceiveTest, FrameLongerThanTheBufferKeepsItsFirst12001Bytes) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 3; ++i) {
        auto part = Bytes(5000, static_cast<std::uint8_t>(i * 50));
        ports.arrivals.push_back({i * 100, part});
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(RunTicks(1000), std::vector<std::int32_t>{serial::kFrameBytes});
    EXPECT_EQ(ports.readSizes, (std::vector<std::int32_t>{5000, 5000, 5000}));
    EXPECT_TRUE(std::equal(rx.begin(), rx.end(), all.begin()));
}

TEST_F(ReceiveTest, FailedReadGivesTheFrameUpAndKeepsTheOlderOne) {
    ports.Arrive(Bytes(7, 1));
    ASSERT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 7);
    const bench::RxBuffer before = rx;

    // The second read of the new frame fails after the first one succeeded.
    ports.failReadNumber = 3;
    ports.arrivals = {{clock.now, Bytes(3, 0x80)}, {clock.now + 100, Bytes(4, 0x90)}};
    ports.log.clear();
    EXPECT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 0);

    // The three bytes of the good read must not show either: the buffer changes when a frame is
    // complete, not as its parts come in.
    EXPECT_EQ(rx, before);
    EXPECT_EQ(ports.log, (std::vector<std::string>{"BytesWaiting", "Read", "BytesWaiting", "Read",
                                                   "BytesWaiting"}));
}

struct ClosedCase {
    const char* what;
    bool readFirst;
    // The count expected after the port is closed.
    std::int32_t kept;
};

class ClosedPortTest : public ReceiveTest, public ::testing::WithParamInterface<ClosedCase> {};

// The count is remembered from the last look that succeeded. Unread bytes leave it at 5; a
// received frame ends with an empty look, which leaves 0.
TEST_P(ClosedPortTest, QueueCountKeepsTheLastSuccessfulOne) {
    ports.Arrive(Bytes(5, 1));
    ASSERT_EQ(poller.InputQueueCount(link.hCommDev()), 5);
    if (GetParam().readFirst) {
        ASSERT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 5);
    }
    const bench::RxBuffer before = rx;

    opener.CloseCommPort();
    ASSERT_FALSE(link.PortOpen());
    // Nine differs from both 5 and 0, so a look that still reached the device would be noticed.
    ports.Arrive(Bytes(9, 1));

    // Repeated, because a failed look must not alter the remembered count for the next one.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), GetParam().kept) << GetParam().what;
    }
    // A frame on the closed handle fails its read and reports nothing.
    EXPECT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 0);
    EXPECT_EQ(rx, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedPortTest,
                         ::testing::Values(ClosedCase{"after a frame", true, 0},
                                           ClosedCase{"bytes left unread", false, 5}),
                         h8::test::ByWhat());

}  // namespace
}  // namespace h8::test
