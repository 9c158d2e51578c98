#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/TuningRequests.h"
#include "support/Fakes.h"
#include "support/TestLimits.h"

namespace h8::session {
namespace {

using test::AllLimits;

// The monitor as the requests see it, recording what they did.
class FakeTarget final : public RequestTarget {
  public:
    Limits CurrentLimits() override { return ReadLimits(limits, {}); }
    std::optional<ParamValues> InForce() override { return inForce; }
    void ShowInBoxes(const ParamValues& values) override { boxes = values; }
    void BringToFront() override { ++raised; }
    bool LineUp() override { return lineUp; }
    bool SendThroughSet(const ParamValues& values, const std::string& source) override {
        sent.push_back({values, source});
        inForce = values;
        return true;
    }
    bool Confirm(const QString& text) override {
        asked.push_back(text);
        return yes;
    }
    void Notify(const QString& text) override { told.push_back(text); }
    void Record(records::TestEvent event, const std::string& detail) override {
        records.push_back(std::string(records::TestEventName(event)) + ": " + detail);
    }

    settings::SectionTexts limits = AllLimits();
    std::optional<ParamValues> inForce = ParamValues{100, 0.5, 0.01, 0};
    std::optional<ParamValues> boxes;
    int raised = 0;
    bool lineUp = true;
    bool yes = true;
    std::vector<std::pair<ParamValues, std::string>> sent;
    std::vector<QString> asked, told;
    std::vector<std::string> records;
};

class TuningRequestsTest : public ::testing::Test {
  protected:
    channel::Reply Ask(channel::RequestKind kind, ParamValues values = {}, int requester = 1) {
        channel::Request r;
        r.kind = kind;
        r.values = values;
        r.plan.step = 10;
        r.plan.longestSeconds = 60;
        r.plan.dwellSeconds = 5;
        return requests.Handle(requester, r);
    }

    test::FakeClock clock;
    FakeTarget target;
    std::vector<std::pair<int, channel::Reply>> events;
    TuningRequests requests{target, clock, [this](int id, const channel::Reply& e) {
                                events.push_back({id, e});
                            }};
};

TEST_F(TuningRequestsTest, AProposalFillsTheBoxesAndSendsNothing) {
    target.limits.erase("MaxD");
    const auto refused = Ask(channel::RequestKind::Propose, {105, 0.3, 0.02, 0.1});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.refused, "limits_missing");
    EXPECT_EQ(refused.limits, std::vector<std::string>{"MaxD"});
    EXPECT_FALSE(target.boxes);

    target.limits = AllLimits();
    const auto reply = Ask(channel::RequestKind::Propose, {105, 0.3, 0.02, 0.1});
    EXPECT_TRUE(reply.ok) << reply.reason;
    EXPECT_EQ(target.boxes, (ParamValues{105, 0.3, 0.02, 0.1}));
    EXPECT_EQ(target.raised, 1);
    EXPECT_TRUE(target.sent.empty());
}

TEST_F(TuningRequestsTest, ASetGoesOutOnlyInsideTheLimitsAndWithTheLineUp) {
    EXPECT_EQ(Ask(channel::RequestKind::Set, {100, 1.5, 0, 0}).refused, "above_limit");
    target.lineUp = false;
    EXPECT_EQ(Ask(channel::RequestKind::Set, {100, 0.5, 0, 0}).refused, "line_away");
    EXPECT_TRUE(target.sent.empty());
    target.lineUp = true;
    EXPECT_TRUE(Ask(channel::RequestKind::Set, {110, 0.5, 0, 0}).ok);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].second, "h8view");
}

TEST_F(TuningRequestsTest, ATestStartsOnlyOnceConfirmedAndHoldsEverythingElseOff) {
    target.yes = false;
    const auto declined = Ask(channel::RequestKind::StartTest);
    EXPECT_EQ(declined.refused, "not_confirmed");
    ASSERT_EQ(target.asked.size(), 1u);
    EXPECT_TRUE(target.asked[0].contains(QStringLiteral("100 → 110")));
    EXPECT_TRUE(target.records.empty());
    EXPECT_FALSE(requests.Test().Active());

    target.yes = true;
    EXPECT_TRUE(Ask(channel::RequestKind::StartTest).ok);
    EXPECT_TRUE(requests.Test().Active());
    // While it runs nothing else is sent, whoever asks.
    EXPECT_EQ(Ask(channel::RequestKind::Set, {110, 0.5, 0, 0}, 2).refused, "busy");
    EXPECT_EQ(Ask(channel::RequestKind::Propose, {110, 0.5, 0, 0}, 2).refused, "busy");
    EXPECT_EQ(Ask(channel::RequestKind::StartTest, {}, 2).refused, "busy");
    EXPECT_TRUE(target.sent.empty());
    EXPECT_EQ(Ask(channel::RequestKind::Status).phase, "steady_start");
}

TEST_F(TuningRequestsTest, OnlyTheOwnersGoingAbortsAndTheOwnerIsTold) {
    ASSERT_TRUE(Ask(channel::RequestKind::StartTest, {}, 7).ok);
    requests.RequesterGone(8);
    EXPECT_TRUE(requests.Test().Active());
    requests.RequesterGone(7);
    EXPECT_FALSE(requests.Test().Active());
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].second, "restore");
    EXPECT_EQ(target.sent[0].first, (ParamValues{100, 0.5, 0.01, 0}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 7);
    EXPECT_TRUE(events[0].second.aborted);
    ASSERT_EQ(target.told.size(), 1u);
}

TEST_F(TuningRequestsTest, TheOperatorsSetComesAfterARestoreThatWaitedForTheLine) {
    ASSERT_TRUE(Ask(channel::RequestKind::StartTest).ok);
    target.lineUp = false;
    EXPECT_TRUE(requests.MonitorClosing() == false);
    EXPECT_EQ(requests.Test().CurrentPhase(), StepTest::Phase::Restoring);
    target.lineUp = true;
    requests.OperatorSet();
    // The restore went out now, before the operator's values would.
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].second, "restore");
    EXPECT_FALSE(requests.Test().Active());
}

}  // namespace
}  // namespace h8::session
