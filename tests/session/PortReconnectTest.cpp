#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/RecordSink.h"
#include "session/PortReconnect.h"
#include "support/RecordingSink.h"

namespace h8::session {
namespace {

// A port that comes back when the test says so.
class FakeTarget final : public ReopenTarget {
  public:
    bool ReopenQuietly() override {
        ++attempts;
        if (!present) return false;
        open = true;
        return true;
    }
    void ReleaseLostPort() override {
        ++released;
        open = false;
    }
    bool PortOpen() const override { return open; }
    std::string PortDescription() const override { return "com1 /dev/ttyUSB0"; }
    bool Reopenable() const override { return reopenable; }

    bool reopenable = true;
    bool present = false;
    bool open = true;
    int attempts = 0;
    int released = 0;
};

class PortReconnectTest : public ::testing::Test {
  protected:
    FakeTarget target;
    test::RecordingSink sink;
    std::vector<std::string> lines;
    PortReconnect reconnect{target, sink,
                            [this](const std::string& line) { lines.push_back(line); }};
};

TEST_F(PortReconnectTest, ALostPortIsTriedEverySecondThenLessOftenUntilItComesBack) {
    reconnect.OnPortLost("hang-up");
    EXPECT_EQ(target.released, 1) << "the dead handle is let go at once";
    EXPECT_FALSE(target.PortOpen());
    ASSERT_TRUE(reconnect.AttemptPending());
    EXPECT_EQ(reconnect.PendingAttemptMs(), 1000);

    std::vector<int> waits;
    for (int i = 0; i < 12; ++i) {
        reconnect.Attempt();
        waits.push_back(reconnect.PendingAttemptMs());
    }
    EXPECT_EQ(waits, (std::vector<int>{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 2000,
                                       4000, 8000}));
    target.present = true;
    reconnect.Attempt();
    EXPECT_TRUE(target.PortOpen());
    EXPECT_FALSE(reconnect.AttemptPending());
    EXPECT_EQ(target.attempts, 13);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"lost com1 /dev/ttyUSB0 hang-up",
                                                     "back com1 /dev/ttyUSB0"}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("went away (hang-up)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("is back"), std::string::npos) << lines[1];
}

TEST_F(PortReconnectTest, ASecondReportOfTheSameLossCountsOnce) {
    reconnect.OnPortLost("hang-up");
    reconnect.OnPortLost("read error");
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(target.released, 1);
}

TEST_F(PortReconnectTest, NothingIsTriedWhileTheDialogIsUpAndACancelLooksAgainAtOnce) {
    reconnect.OnPortLost("hang-up");
    for (int i = 0; i < 11; ++i) reconnect.Attempt();
    reconnect.OnDialogShown();
    EXPECT_FALSE(reconnect.AttemptPending());
    target.present = true;
    reconnect.Attempt();  // a timer event already on its way
    EXPECT_EQ(target.attempts, 11);
    EXPECT_FALSE(target.PortOpen());

    reconnect.OnDialogClosed(false);
    ASSERT_TRUE(reconnect.AttemptPending());
    EXPECT_EQ(reconnect.PendingAttemptMs(), 1000) << "the back-off starts over";
    reconnect.Attempt();
    EXPECT_TRUE(target.PortOpen());
    EXPECT_EQ(sink.events.back(), "back com1 /dev/ttyUSB0");
}

TEST_F(PortReconnectTest, APortTheOperatorReopenedThroughTheDialogIsBack) {
    reconnect.OnPortLost("hang-up");
    reconnect.OnDialogShown();
    target.open = true;  // the menu reopened it with the dialog's settings
    reconnect.OnDialogClosed(true);
    EXPECT_FALSE(reconnect.AttemptPending());
    EXPECT_EQ(sink.events.back(), "back com1 /dev/ttyUSB0");
}

TEST_F(PortReconnectTest, APortTheOperatorClosedThroughTheDialogIsNotReopened) {
    reconnect.OnPortLost("hang-up");
    reconnect.OnDialogShown();
    target.present = true;
    reconnect.OnDialogClosed(true);  // 設定 closed it and the reopen was refused
    EXPECT_FALSE(reconnect.AttemptPending());
    reconnect.Attempt();
    EXPECT_EQ(target.attempts, 0);
    EXPECT_FALSE(target.PortOpen());
    EXPECT_EQ(sink.events.size(), 1u) << "no return that did not happen";
    // A later loss of a port opened again is looked after as before.
    target.open = true;
    reconnect.OnDialogShown();
    reconnect.OnDialogClosed(true);
    reconnect.OnPortLost("hang-up");
    EXPECT_TRUE(reconnect.AttemptPending());
}

TEST_F(PortReconnectTest, ADialogWhileThePortIsOpenChangesNothing) {
    reconnect.OnDialogShown();
    reconnect.OnDialogClosed(false);
    EXPECT_FALSE(reconnect.AttemptPending());
    EXPECT_TRUE(sink.events.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(PortReconnectTest, ALossWhileTheDialogIsUpIsLookedAfterOnceItIsCancelled) {
    reconnect.OnDialogShown();
    reconnect.OnPortLost("hang-up");
    EXPECT_FALSE(reconnect.AttemptPending());
    EXPECT_EQ(target.released, 1);
    reconnect.OnDialogClosed(false);
    ASSERT_TRUE(reconnect.AttemptPending());
    target.present = true;
    reconnect.Attempt();
    EXPECT_EQ(sink.events, (std::vector<std::string>{"lost com1 /dev/ttyUSB0 hang-up",
                                                     "back com1 /dev/ttyUSB0"}));
}

TEST_F(PortReconnectTest, APortWhoseNameGoesToTheNextDeviceIsToldLostAndNotLookedFor) {
    target.reopenable = false;
    target.present = true;
    reconnect.OnPortLost("hang-up");
    EXPECT_EQ(target.released, 1);
    EXPECT_EQ(sink.events, std::vector<std::string>{"lost com1 /dev/ttyUSB0 hang-up"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not reopened"), std::string::npos) << lines[0];
    EXPECT_FALSE(reconnect.AttemptPending());
    reconnect.Attempt();
    EXPECT_EQ(target.attempts, 0);
    // The operator can still open it through the dialog.
    reconnect.OnDialogShown();
    target.open = true;
    reconnect.OnDialogClosed(true);
    EXPECT_FALSE(reconnect.AttemptPending());
}

}  // namespace
}  // namespace h8::session
