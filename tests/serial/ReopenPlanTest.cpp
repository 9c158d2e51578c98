/*
 * Checks when a lost serial port is to be tried again, with no port, clock or timer involved:
 * events go in as calls, and the plan answers with a state and a delay in milliseconds. One table
 * pins the delay for a given number of failures, another replays event sequences and looks at the
 * plan after the last event. The final test follows the failure count through a loss, a dialog and
 * a reopening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/ReopenPlan.h"

namespace h8::serial {
namespace {

// Up to 9 failures the delay stays at 1000 ms, then it doubles with each one: 12 gives 1000 * 2^3
// = 8000. At 15 the doubling would reach 64000, so the limit of 60000 applies. The count of
// 1000000 shows that the result does not overflow however long a loss lasts.
TEST(ReopenDelayTest, EverySecondAtFirstThenLessOftenUpToAMinute) {
    const struct {
        int failed;
        std::int32_t ms;
    } cases[] = {{0, 1000},  {1, 1000},   {9, 1000},   {10, 2000},   {11, 4000},
                 {12, 8000}, {14, 32000}, {15, 60000}, {100, 60000}, {1000000, 60000}};
    for (const auto& c : cases) EXPECT_EQ(ReopenDelayMs(c.failed), c.ms) << c.failed;
}

// A run of events and what the plan says after the last of them.
struct PlanCase {
    const char* name;
    std::vector<const char*> events;
    ReopenPlan::State state;
    // Empty when no attempt is due; in the table only the Lost state carries a delay.
    std::optional<std::int32_t> nextMs;
};

// Found by the test library through argument lookup, so a failure shows the case name instead of
// raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class ReopenPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ReopenPlanTest, StateAndNextAttempt) {
    ReopenPlan plan;
    // Copying into a std::string makes the comparisons below compare text; on the const char*
    // itself they would compare addresses.
    for (const std::string e : GetParam().events) {
        if (e == "lost")
            plan.PortLost();
        else if (e == "failed")
            plan.AttemptFailed();
        else if (e == "opened")
            plan.PortOpened();
        else if (e == "dialog")
            plan.DialogShown();
        else if (e == "cancelled")
            plan.DialogClosed(true, false);
        else if (e == "cancelled-while-away")
            plan.DialogClosed(false, false);
        else if (e == "accepted-open")
            plan.DialogClosed(true, true);
        else if (e == "accepted-closed")
            plan.DialogClosed(false, true);
        else
            FAIL() << "unknown event " << e;
    }
    EXPECT_EQ(plan.Now(), GetParam().state);
    EXPECT_EQ(plan.NextAttemptMs(), GetParam().nextMs);
}

using S = ReopenPlan::State;
constexpr auto kNone = std::nullopt;
// Takes the list by value and extends its own copy. Failures({"lost"}, 12) is one loss and twelve
// failed attempts, hence the 8000 ms expected for it.
std::vector<const char*> Failures(std::vector<const char*> head, int n) {
    for (int i = 0; i < n; ++i) head.push_back("failed");
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Events, ReopenPlanTest,
    ::testing::Values(
        PlanCase{"Start", {}, S::Open, kNone}, PlanCase{"Lost", {"lost"}, S::Lost, 1000},
        PlanCase{"LostLong", Failures({"lost"}, 12), S::Lost, 8000},
        PlanCase{"BackAgain", {"lost", "failed", "opened"}, S::Open, kNone},
        PlanCase{"LostForHours", Failures({"lost"}, 2000), S::Lost, 60000},
        PlanCase{"SecondLossFast", {"lost", "failed", "opened", "lost"}, S::Lost, 1000},
        PlanCase{"NoAttemptWhileTheDialogIsUp", {"lost", "dialog"}, S::Paused, kNone},
        PlanCase{"ALossDuringTheDialogWaits", {"dialog", "lost"}, S::Paused, kNone},
        PlanCase{"CancelledResetsTheBackOff",
                 {"lost", "failed", "failed", "dialog", "cancelled-while-away"},
                 S::Lost,
                 1000},
        PlanCase{"CancelledWithThePortOpen", {"dialog", "cancelled"}, S::Open, kNone},
        PlanCase{"OperatorReopenedThroughTheDialog",
                 {"lost", "dialog", "accepted-open"},
                 S::Open,
                 kNone},
        PlanCase{"OperatorClosedThroughTheDialog",
                 {"dialog", "accepted-closed"},
                 S::ClosedByOperator,
                 kNone},
        PlanCase{"OperatorClosedStaysClosed",
                 {"lost", "dialog", "accepted-closed", "failed"},
                 S::ClosedByOperator,
                 kNone},
        PlanCase{"FailuresOutsideALossCountForNothing", {"failed", "failed"}, S::Open, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReopenPlanCountTest, AttemptsCountOnlyWhileLost) {
    ReopenPlan plan;
    plan.PortLost();
    plan.AttemptFailed();
    plan.AttemptFailed();
    EXPECT_EQ(plan.FailedAttempts(), 2);
    EXPECT_TRUE(plan.Away());
    plan.DialogShown();
    // A failure reported while the dialog is up leaves the count at 2, yet the port still counts
    // as away. Closing the dialog with the port open clears both.
    plan.AttemptFailed();
    EXPECT_EQ(plan.FailedAttempts(), 2);
    EXPECT_TRUE(plan.Away());
    plan.DialogClosed(true, true);
    EXPECT_FALSE(plan.Away());
    EXPECT_EQ(plan.FailedAttempts(), 0);
}

}  // namespace
}  // namespace h8::serial
