#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "publish/MqttMessages.h"

namespace h8::publish {
namespace {

TEST(IsoLocalTime, CivilDateTimeMillisecondsAndOffset) {
    struct Case {
        std::int64_t ms;
        int offset;
        const char* text;
    } cases[] = {
        {0, 0, "1970-01-01T00:00:00.000+00:00"},
        {1'797'923'029'123, 9 * 3600, "2026-12-22T16:03:49.123+09:00"},  // 07:03:49Z
        {1'797'923'029'007, -5 * 3600, "2026-12-22T02:03:49.007-05:00"},
        {1'797'923'029'999, 5 * 3600 + 1800, "2026-12-22T12:33:49.999+05:30"},
        {1'797'923'029'000, -(3 * 3600 + 1800), "2026-12-22T03:33:49.000-03:30"},
        // The offset carries the local date over midnight and over a year.
        {1'797'984'000'000, -3600, "2026-12-22T23:00:00.000-01:00"},
        {1'798'761'599'500, 3600, "2027-01-01T00:59:59.500+01:00"},
        // 29 February of a leap year and of 2000; before 1970.
        {951'782'400'000, 0, "2000-02-29T00:00:00.000+00:00"},
        {1'709'164'800'001, 0, "2024-02-29T00:00:00.001+00:00"},
        {-1, 0, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsoLocalTime(c.ms, c.offset), c.text) << c.ms << " " << c.offset;
    }
}

TEST(MqttMessages, FrameJsonCarriesSequenceTimeValuesAndBytes) {
    const std::uint8_t bytes[] = {0x02, 0x04, 0xD2, 0x02, 0x37};
    EXPECT_EQ(FrameJson(1, "2026-12-22T16:03:49.123+09:00", 1234, 567, bytes),
              R"({"seq":1,"time":"2026-12-22T16:03:49.123+09:00","value1":1234,"value2":567,)"
              R"("bytes":"0204D20237"})");
    const std::uint8_t high[] = {0x00, 0xFF, 0xFF, 0x0A, 0x0F};
    EXPECT_EQ(FrameJson(18446744073709551615u, "t", 65535, 2575, high),
              R"({"seq":18446744073709551615,"time":"t","value1":65535,"value2":2575,)"
              R"("bytes":"00FFFF0A0F"})");
}

TEST(MqttMessages, SetJsonNumbersReadBackAsTheSameDoubles) {
    const std::uint8_t frame[16] = {0x01, 0x02, 0xAB};
    EXPECT_EQ(SetJson(3, "t", {200, 0.008, 0.00001, 0}, frame),
              R"({"seq":3,"time":"t","Ts":200,"Ps":0.008,"Is":1e-05,"Ds":0,)"
              R"("bytes":"0102AB00000000000000000000000000"})");

    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {-12.5, "-12.5"},       {0.1, "0.1"},
        {1e300, "1e+300"},      {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"}, {-0.0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonNumber(c.value), c.text) << c.value;
}

TEST(MqttMessages, ASetARequestCausedNamesItsSource) {
    const std::uint8_t frame[16] = {};
    EXPECT_EQ(SetJson(4, "t", {110, 0.5, 0.01, 0}, frame, "restore"),
              R"({"seq":4,"time":"t","source":"restore","Ts":110,"Ps":0.5,"Is":0.01,"Ds":0,)"
              R"("bytes":"00000000000000000000000000000000"})");
}

TEST(MqttMessages, TopicsUnderTheBase) {
    EXPECT_EQ(FrameTopic("h8monitor/pc1/oven"), "h8monitor/pc1/oven/frame");
    EXPECT_EQ(SetTopic("line/3"), "line/3/set");
    EXPECT_EQ(StatusTopic("x"), "x/status");
}

}  // namespace
}  // namespace h8::publish
