/*
 * Checks how the receiver notices that its port is gone and what it still delivers. Bytes are put
 * on the scripted device and the watch is fired by hand, so reads happen inside the test's own
 * calls; the receiver's two callbacks collect finished frames and loss reasons. A port is lost
 * either by a hang-up from the watch or by three failed reads in a row. After a loss the watch
 * stays disabled until the receiver is attached to a newly opened handle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/WatchedReceiver.h"
#include "support/CaseName.h"
#include "support/FakeSerialDevice.h"

namespace h8::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The receiver on an open handle of the scripted device; the test raises the
// watch's wake-ups by hand.
class WatchedReceiverLossTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ports.present.insert("com1");
        handle = ports.Open("com1");
        receiver.Attach(handle);
        receiver.SetPaused(false);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // watch without a null check of their own.
        ASSERT_NE(ports.watch, nullptr);
    }

    FakeClock clock;
    FakeSerialDevice ports{&clock};
    // Both lists are declared before the receiver and so outlive it, which its callbacks need
    // because they write to them.
    std::vector<Bytes> frames;
    std::vector<std::string> losses;
    serial::WatchedReceiver receiver{
        ports, clock,
        serial::ReceiverEvents{
            [this](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); },
            [this](const std::string& reason) { losses.push_back(reason); }}};
    std::int32_t handle = 0;
};

TEST_F(WatchedReceiverLossTest, AHangUpEndsTheOpenFrameWithWhatCameAndIsToldOnce) {
    ports.Arrive({1, 2, 3, 4, 5});
    ASSERT_TRUE(ports.watch->Arrive());
    EXPECT_TRUE(frames.empty()) << "the quiet time has not passed";

    // The clock has not moved, so it is the loss and not the quiet time that completes the frame.
    ASSERT_TRUE(ports.watch->Lose());
    EXPECT_EQ(frames, (std::vector<Bytes>{{1, 2, 3, 4, 5}}));
    EXPECT_EQ(losses, std::vector<std::string>{"hang-up or device removed"});

    // Pausing and resuming around a dialog does not wake the lost port.
    receiver.SetPaused(true);
    receiver.SetPaused(false);
    EXPECT_FALSE(ports.watch->IsEnabled());
    EXPECT_EQ(losses.size(), 1u);
    EXPECT_EQ(frames.size(), 1u);
}

struct ReadFailureCase {
    const char* what;
    // An entry of 2 means two failed reads and then a good one. With {2, 2} and 2 at the end, six
    // reads fail in all but never three in a row, so the port is kept.
    std::vector<int> failuresBetweenReads;  // failed reads before each good one
    int failuresAtTheEnd;
    std::size_t goodReads;  // reads that went through
    bool lost;
};

class ReadFailureTest : public WatchedReceiverLossTest,
                        public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailureTest, ThreeFailedReadsInARowAreALostPort) {
    const ReadFailureCase& c = GetParam();
    std::size_t good = 0;
    const auto wake = [&](int failures) {
        for (int i = 0; i < failures; ++i) {
            ports.readFailures = 1;
            ports.Arrive({0xee});
            ports.watch->Arrive();
            // Drops the byte of the failed read, so that the next good read finds only its own.
            ports.pending.clear();
        }
    };
    for (int failures : c.failuresBetweenReads) {
        wake(failures);
        ports.Arrive({static_cast<std::uint8_t>(good)});
        // Counts only when the wake-up was delivered and the queue was emptied by it.
        if (ports.watch->Arrive() && ports.pending.empty()) ++good;
    }
    wake(c.failuresAtTheEnd);

    EXPECT_EQ(good, c.goodReads) << c.what;
    if (c.lost) {
        EXPECT_EQ(losses, std::vector<std::string>{"3 reads in a row failed"}) << c.what;
        EXPECT_FALSE(ports.watch->IsEnabled()) << c.what;
        // Nothing more is read from it.
        const std::size_t reads = ports.readSizes.size();
        ports.Arrive({1, 2, 3, 4, 5});
        ports.watch->Arrive();
        EXPECT_EQ(ports.readSizes.size(), reads) << c.what;
    } else {
        EXPECT_TRUE(losses.empty()) << c.what;
        EXPECT_TRUE(ports.watch->IsEnabled()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureTest,
    ::testing::Values(ReadFailureCase{"one failure now and then", {1, 1, 1}, 1, 3, false},
                      ReadFailureCase{"two in a row, then a good read", {2, 2}, 2, 2, false},
                      ReadFailureCase{"three in a row", {}, 3, 0, true},
                      ReadFailureCase{"three in a row after good reads", {0, 2}, 3, 2, true}),
    h8::test::ByWhat());

TEST_F(WatchedReceiverLossTest, APortOpenedAgainIsWatchedAndReadAfresh) {
    ports.readFailures = 3;
    for (int i = 0; i < 3; ++i) {
        ports.Arrive({0xee});
        ports.watch->Arrive();
        ports.pending.clear();
    }
    ASSERT_EQ(losses.size(), 1u);

    // Detaching comes before the close because the receiver may still read waiting bytes from the
    // handle at that point.
    receiver.Detach();
    ports.Close(handle);
    receiver.Attach(ports.Open("com1"));
    ASSERT_TRUE(ports.watch->IsEnabled());
    // The failures of the old port do not count against the new one.
    ports.readFailures = 2;
    for (int i = 0; i < 2; ++i) {
        ports.Arrive({0xee});
        ports.watch->Arrive();
        ports.pending.clear();
    }
    EXPECT_EQ(losses.size(), 1u);
    ports.Arrive({9, 8, 7, 6, 5});
    ASSERT_TRUE(ports.watch->Arrive());
    ASSERT_TRUE(ports.watch->Lose());
    EXPECT_EQ(frames, (std::vector<Bytes>{{9, 8, 7, 6, 5}}));
    EXPECT_EQ(losses,
              (std::vector<std::string>{"3 reads in a row failed", "hang-up or device removed"}));
}

}  // namespace
}  // namespace h8::test
