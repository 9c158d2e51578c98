/*
 * Runs the receiver over a real pseudo-terminal, so gaps and quiet times pass in real time. The
 * test writes through the PtyPair; NextFrame waits until bytes are queued on com1, then lets the
 * receiver collect them into rx until the line falls quiet. Open must come first, as the link
 * supplies the port handle. rx is kept between frames, and several tests rely on what was left in
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/PollingReceiver.h"
#include "bench/SleepingClock.h"
#include "serial/CommLink.h"
#include "serial/CommSettings.h"
#include "serial/PosixSerialDevice.h"
#include "settings/IniFile.h"
#include "support/Pty.h"

namespace h8::test {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

std::vector<std::uint8_t> Head(const bench::RxBuffer& rx, std::size_t n) {
    return {rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The framing as first built, driven by hand over a real pseudo-terminal
// with the real sleeping clock: the test plays the controller on the master
// side, com1 is the slave.
class PollingPtyTest : public ::testing::Test {
  protected:
    // Members are built in the order of their declaration: dir before ini, and ports before link
    // and poller. Names other than com1 map to an empty string.
    PollingPtyTest()
        : ini(dir.File("Mon0.ini")),
          ports([this](const std::string& name) {
              return name == "com1" ? pty.SlaveName() : std::string();
          }),
          link(ports, nullptr),
          poller(ports, clock, {}) {}

    void Open() { ASSERT_EQ(link.Open(serial::LoadCommSettings(ini)), serial::OpenResult::Opened); }

    // The monitoring timer's look, every 5 ms here, until bytes wait.
    bool AwaitBytes(int timeoutMs = 2000) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            if (poller.InputQueueCount(link.hCommDev()) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Gives -1 when no byte came within 2 seconds, which keeps a timeout apart from the 0 that
    // ReceiveFrame returns on a closed port.
    std::int32_t NextFrame() {
        if (!AwaitBytes()) return -1;
        return poller.ReceiveFrame(link.hCommDev(), rx);
    }

    PtyPair pty;
    TempDir dir;
    settings::IniFile ini;
    serial::PosixSerialDevice ports;
    bench::SystemSleepingClock clock;
    serial::CommLink link;
    bench::PollingReceiver poller;
    bench::RxBuffer rx{};
};

TEST_F(PollingPtyTest, FiveBytesArrivingTogetherMakeOneFrame) {
    Open();
    // The filler shows that position 5, just past the five bytes, is left alone.
    rx.fill(0xee);
    pty.Send({0x10, 0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(NextFrame(), 5);
    EXPECT_EQ(Head(rx, 6), (std::vector<std::uint8_t>{0x10, 1, 2, 3, 4, 0xee}));
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 0);
}

struct BurstCase {
    int gapMs;
    std::vector<std::int32_t> frames;
    std::vector<std::uint8_t> head;  // RxBuffer positions 0 to 6 afterwards
};

class PollingPtyBurstTest : public PollingPtyTest,
                            public ::testing::WithParamInterface<BurstCase> {};

TEST_P(PollingPtyBurstTest, BurstsJoinOnlyWithinTheQuietTime) {
    Open();
    std::thread controller([this] {
        pty.Send(Bytes(3, 1));
        // The gap counts from the read of the first burst, so a slow start
        // of the reader on a loaded machine cannot merge the two bursts.
        for (int i = 0; i < 400 && pty.PendingForSlave() != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().gapMs));
        pty.Send(Bytes(4, 4));
    });
    std::vector<std::int32_t> frames;
    for (std::size_t i = 0; i < GetParam().frames.size(); ++i) frames.push_back(NextFrame());
    controller.join();

    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(Head(rx, 7), GetParam().head);
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 0);
}

// The gaps lie on either side of the quiet time. At 100 ms the 3 and 4 bytes join into a frame of
// 7. At 300 ms the frame of 3 ends first, and the next one writes 4 to 7 over it from position 0,
// leaving the zeros rx began with.
INSTANTIATE_TEST_SUITE_P(Gaps, PollingPtyBurstTest,
                         ::testing::Values(BurstCase{100, {7}, {1, 2, 3, 4, 5, 6, 7}},
                                           BurstCase{300, {3, 4}, {4, 5, 6, 7, 0, 0, 0}}),
                         [](const auto& info) {
                             return "Gap" + std::to_string(info.param.gapMs) + "ms";
                         });

TEST_F(PollingPtyTest, ShortFrameAfterALongOneKeepsTheOlderTail) {
    Open();
    pty.Send(Bytes(7, 1));
    ASSERT_EQ(NextFrame(), 7);
    pty.Send({0xa0, 0xa1, 0xa2});
    ASSERT_EQ(NextFrame(), 3);
    EXPECT_EQ(Head(rx, 7), (std::vector<std::uint8_t>{0xa0, 0xa1, 0xa2, 4, 5, 6, 7}));
}

TEST_F(PollingPtyTest, FrameLongerThanTheBufferStopsAtItsLastPosition) {
    Open();
    std::vector<std::uint8_t> data(15000);
    // Steps of 7 repeat only after 256 bytes, so a lost or shifted byte would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // Sending runs beside the reading, because the pseudo-terminal may not take 15000 bytes before
    // some are read.
    std::thread controller([&] { pty.Send(data); });

    EXPECT_EQ(NextFrame(), serial::kFrameBytes);
    controller.join();
    EXPECT_TRUE(std::equal(rx.begin(), rx.end(), data.begin()));
    // Nothing stays queued, so the bytes beyond the buffer were read and dropped.
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 0);
}

TEST_F(PollingPtyTest, ClosedPortKeepsTheLastCount) {
    Open();
    pty.Send(Bytes(5, 1));
    ASSERT_TRUE(AwaitBytes());
    ASSERT_EQ(poller.InputQueueCount(link.hCommDev()), 5);

    link.Close();
    ASSERT_FALSE(link.PortOpen());
    pty.Send(Bytes(4, 9));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The old count of 5 stands, though 9 bytes have been sent by now.
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 5);
    EXPECT_EQ(poller.ReceiveFrame(link.hCommDev(), rx), 0);

    // Reopened, the bytes are there and a frame ends normally; closed again
    // after it, the link stays idle.
    Open();
    // The 5 bytes from before the close and the 4 sent while closed make one frame.
    EXPECT_EQ(NextFrame(), 9);
    link.Close();
    pty.Send(Bytes(2, 1));
    // The count kept this time is the 0 left after the frame.
    EXPECT_EQ(poller.InputQueueCount(link.hCommDev()), 0);
}

}  // namespace
}  // namespace h8::test
