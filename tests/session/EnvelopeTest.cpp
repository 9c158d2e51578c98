#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "session/Envelope.h"
#include "session/Messages.h"

namespace h8::session {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A folder's [LIMITS] with every key written: 20 to 250 degrees set, steps of
// at most 30, 280 while testing, P to 0.1, I to 0.001, D to 0.5, 5 s without
// a frame.
settings::SectionTexts AllLimits() {
    return {{"MinSetTemperature", " 20"},
            {"MaxSetTemperature", "250"},
            {"MaxStep", "30"},
            {"MaxTemperature", "280"},
            {"MaxP", ".1"},
            {"MaxI", "1E-03"},
            {"MaxD", "0.5"},
            {"FrameTimeoutSeconds", "5"}};
}

settings::SectionTexts Without(settings::SectionTexts texts, const char* key) {
    texts.erase(key);
    return texts;
}
settings::SectionTexts With(settings::SectionTexts texts, const char* key, const char* value) {
    texts[key] = value;
    return texts;
}

struct EnvelopeCase {
    const char* name;
    settings::SectionTexts limits;
    ParamValues values;
    std::optional<double> inForce;
    // nullopt: sent.
    std::optional<RefusalKind> refused;
    const char* limit = nullptr;  // the first limit the refusal names
    int box = -1;
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvelopeTable : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeTable, RequestIsSentOrRefusedWithItsReason) {
    const EnvelopeCase& c = GetParam();
    const Limits limits = ReadLimits(c.limits, {});
    const auto refusal = CheckRequest(limits, c.values, c.inForce);
    if (!c.refused) {
        EXPECT_FALSE(refusal) << (refusal ? messages::RefusalMessage(*refusal).toStdString() : "");
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, *c.refused);
    const QString text = messages::RefusalMessage(*refusal);
    EXPECT_FALSE(text.isEmpty());
    if (c.limit) {
        ASSERT_FALSE(refusal->limits.empty());
        EXPECT_STREQ(LimitName(refusal->limits.front()), c.limit);
        // The operator is told which key to write or fix.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.limit))) << text.toStdString();
    }
    if (c.box >= 0) {
        EXPECT_EQ(refusal->box, c.box);
    }
}

const ParamValues kGood = {200, 0.05, 0.0005, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeTable,
    ::testing::Values(
        EnvelopeCase{"inside", AllLimits(), kGood, 190.0, std::nullopt},
        // Each edge itself is inside.
        EnvelopeCase{"atEveryUpperEdge", AllLimits(), {250, 0.1, 0.001, 0.5}, 220.0, std::nullopt},
        EnvelopeCase{"atLowerEdges", AllLimits(), {20, 0, 0, 0}, 50.0, std::nullopt},
        EnvelopeCase{"setBelowMin",
                     AllLimits(),
                     {19.99, 0.05, 0, 0},
                     30.0,
                     RefusalKind::BelowLimit,
                     "MinSetTemperature",
                     0},
        EnvelopeCase{"setAboveMax",
                     AllLimits(),
                     {250.01, 0.05, 0, 0},
                     240.0,
                     RefusalKind::AboveLimit,
                     "MaxSetTemperature",
                     0},
        // A typed 1850 for 185.0.
        EnvelopeCase{"typedTenfold",
                     AllLimits(),
                     {1850, 0.05, 0, 0},
                     185.0,
                     RefusalKind::AboveLimit,
                     "MaxSetTemperature",
                     0},
        EnvelopeCase{"stepUpAtEdge", AllLimits(), {200, 0.05, 0, 0}, 170.0, std::nullopt},
        EnvelopeCase{"stepUpPastEdge",
                     AllLimits(),
                     {200.5, 0.05, 0, 0},
                     170.0,
                     RefusalKind::StepTooLarge,
                     "MaxStep",
                     0},
        EnvelopeCase{"stepDownPastEdge",
                     AllLimits(),
                     {100, 0.05, 0, 0},
                     131.0,
                     RefusalKind::StepTooLarge,
                     "MaxStep",
                     0},
        EnvelopeCase{"noSetInForce", AllLimits(), kGood, std::nullopt, RefusalKind::NoSetInForce},
        EnvelopeCase{"pAboveMax",
                     AllLimits(),
                     {200, 0.1000001, 0, 0},
                     200.0,
                     RefusalKind::AboveLimit,
                     "MaxP",
                     1},
        EnvelopeCase{"iAboveMax",
                     AllLimits(),
                     {200, 0.05, 0.002, 0},
                     200.0,
                     RefusalKind::AboveLimit,
                     "MaxI",
                     2},
        EnvelopeCase{"dAboveMax",
                     AllLimits(),
                     {200, 0.05, 0, 0.6},
                     200.0,
                     RefusalKind::AboveLimit,
                     "MaxD",
                     3},
        EnvelopeCase{
            "negativeP", AllLimits(), {200, -0.01, 0, 0}, 200.0, RefusalKind::Negative, nullptr, 1},
        EnvelopeCase{"negativeD",
                     AllLimits(),
                     {200, 0.01, 0, -1e-9},
                     200.0,
                     RefusalKind::Negative,
                     nullptr,
                     3},
        EnvelopeCase{
            "nanSet", AllLimits(), {kNaN, 0.01, 0, 0}, 200.0, RefusalKind::NotFinite, nullptr, 0},
        EnvelopeCase{
            "infP", AllLimits(), {200, kInf, 0, 0}, 200.0, RefusalKind::NotFinite, nullptr, 1},
        EnvelopeCase{
            "nanI", AllLimits(), {200, 0.01, kNaN, 0}, 200.0, RefusalKind::NotFinite, nullptr, 2},
        EnvelopeCase{
            "noLimitsAtAll", {}, kGood, 200.0, RefusalKind::LimitsMissing, "MinSetTemperature"},
        EnvelopeCase{"maxDMissing", Without(AllLimits(), "MaxD"), kGood, 200.0,
                     RefusalKind::LimitsMissing, "MaxD"},
        // A test's own limits are not needed to send.
        EnvelopeCase{"testLimitsMissing",
                     Without(Without(AllLimits(), "MaxTemperature"), "FrameTimeoutSeconds"), kGood,
                     200.0, std::nullopt},
        EnvelopeCase{"maxPNotANumber", With(AllLimits(), "MaxP", "0.1x"), kGood, 200.0,
                     RefusalKind::LimitUnreadable, "MaxP"},
        EnvelopeCase{"maxStepNegative", With(AllLimits(), "MaxStep", "-5"), kGood, 200.0,
                     RefusalKind::LimitUnreadable, "MaxStep"},
        EnvelopeCase{"maxIEmpty", With(AllLimits(), "MaxI", ""), kGood, 200.0,
                     RefusalKind::LimitUnreadable, "MaxI"},
        EnvelopeCase{"maxSetInfinite", With(AllLimits(), "MaxSetTemperature", "inf"), kGood, 200.0,
                     RefusalKind::LimitUnreadable, "MaxSetTemperature"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnvelopeLimits, MissingLimitsAreAllNamedTogether) {
    const Limits limits = ReadLimits({{"MaxP", "1"}}, {});
    const auto refusal = CheckLimitsWritten(limits, kTestLimits);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RefusalKind::LimitsMissing);
    EXPECT_EQ(refusal->limits.size(), kTestLimits.size() - 1);
    const QString text = messages::RefusalMessage(*refusal);
    for (const char* key :
         {"MinSetTemperature", "MaxStep", "MaxTemperature", "FrameTimeoutSeconds"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(key))) << key;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("MaxP")));
}

TEST(EnvelopeLimits, FrameTimeoutOfZeroIsNoLimit) {
    const Limits limits = ReadLimits(With(AllLimits(), "FrameTimeoutSeconds", "0"), {});
    EXPECT_FALSE(limits.Get(Limit::FrameTimeoutSeconds));
    const auto refusal = CheckLimitsWritten(limits, kTestLimits);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RefusalKind::LimitUnreadable);
}

TEST(EnvelopeLimits, MaxTemperatureIsComparedThroughValue1PerDegree) {
    // The record's value 1 in tenths of a degree.
    const Limits limits = ReadLimits(AllLimits(), {{"Value1PerDegree", "10"}});
    EXPECT_DOUBLE_EQ(limits.BoxTemperature(2800), 280);
    EXPECT_FALSE(PastMaxTemperature(limits, limits.BoxTemperature(2800)));
    EXPECT_TRUE(PastMaxTemperature(limits, limits.BoxTemperature(2801)));
    // Without a usable Value1PerDegree the highest temperature cannot be
    // compared: it reads as unreadable and a test is refused.
    const Limits bad = ReadLimits(AllLimits(), {{"Value1PerDegree", "0"}});
    EXPECT_FALSE(bad.Get(Limit::MaxTemperature));
    ASSERT_TRUE(CheckLimitsWritten(bad, kTestLimits));
    // A reading that is no number is past any limit.
    EXPECT_TRUE(PastMaxTemperature(limits, kNaN));
}

TEST(EnvelopeOperatorSet, WithoutLimitsNothingIsRefused) {
    const Limits none = ReadLimits({}, {});
    EXPECT_FALSE(none.written);
    EXPECT_FALSE(CheckOperatorSet(none, {1850, 5, 1, -1}));
}

TEST(EnvelopeOperatorSet, WrittenLimitsRefuseButNoStepLimitApplies) {
    const Limits limits = ReadLimits({{"MaxSetTemperature", "250"}, {"MaxStep", "5"}}, {});
    // A limit not written does not bind the operator; the step is the
    // operator's to make.
    EXPECT_FALSE(CheckOperatorSet(limits, {240, 3, 0, 0}));
    const auto above = CheckOperatorSet(limits, {1850, 0.01, 0, 0});
    ASSERT_TRUE(above);
    EXPECT_EQ(above->kind, RefusalKind::AboveLimit);
    const auto negative = CheckOperatorSet(limits, {200, -1, 0, 0});
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->kind, RefusalKind::Negative);
    // An unreadable limit refuses until it is fixed.
    const Limits broken = ReadLimits({{"MaxSetTemperature", "abc"}}, {});
    const auto refusal = CheckOperatorSet(broken, {200, 0.01, 0, 0});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RefusalKind::LimitUnreadable);
}

TEST(EnvelopeNumbers, ReadsTheFilesOwnNumberForms) {
    EXPECT_EQ(ReadIniNumber(" 200"), 200);
    EXPECT_EQ(ReadIniNumber(".008"), 0.008);
    EXPECT_EQ(ReadIniNumber("-.008"), -0.008);
    EXPECT_EQ(ReadIniNumber("1E-05"), 1e-05);
    EXPECT_EQ(ReadIniNumber("+5 "), 5);
    EXPECT_FALSE(ReadIniNumber("???"));
    EXPECT_FALSE(ReadIniNumber("1,5"));
    EXPECT_FALSE(ReadIniNumber("nan"));
    EXPECT_FALSE(ReadIniNumber(""));
}

}  // namespace
}  // namespace h8::session
