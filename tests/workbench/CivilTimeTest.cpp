#include <gtest/gtest.h>

#include "platform/CivilTime.h"

// The one calendar the records are written and read back with.
namespace h8::platform {
namespace {

TEST(CivilTimeTest, PinnedDaysEitherWay) {
    const struct {
        CivilDate date;
        std::int64_t days;
    } cases[] = {
        {{1970, 1, 1}, 0},         {{1969, 12, 31}, -1},  {{1, 1, 1}, -719162},
        {{2000, 2, 29}, 11016},    {{2000, 3, 1}, 11017}, {{2100, 3, 1}, 47541},
        {{9999, 12, 31}, 2932896},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(DaysFromCivil(c.date), c.days);
        const CivilDate back = CivilFromDays(c.days);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
    }
}

TEST(CivilTimeTest, EveryDayFromYearOneOnFollowsTheDayBefore) {
    CivilDate expected{1, 1, 1};
    for (std::int64_t days = -719162; days <= 2932896; ++days) {
        const CivilDate date = CivilFromDays(days);
        ASSERT_EQ(date.year, expected.year) << days;
        ASSERT_EQ(date.month, expected.month) << days;
        ASSERT_EQ(date.day, expected.day) << days;
        ASSERT_EQ(DaysFromCivil(date), days);
        if (++expected.day > DaysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
}

TEST(CivilTimeTest, LeapYearsByTheGregorianRule) {
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2026, 2), 28);
    EXPECT_EQ(DaysInMonth(2026, 4), 30);
    EXPECT_EQ(DaysInMonth(2026, 12), 31);
}

TEST(CivilTimeTest, TimeTextBeforeTheEpochAndAcrossMidnightLocally) {
    EXPECT_EQ(IsoLocalTime(-1, 0), "1969-12-31T23:59:59.999+00:00");
    // 15:00 UTC is the next day's midnight at +09:00.
    EXPECT_EQ(IsoLocalTime(1'797'865'200'000, 9 * 3600), "2026-12-22T00:00:00.000+09:00");
    EXPECT_EQ(IsoLocalTime(1'797'865'200'000, -(3 * 3600 + 1800)), "2026-12-21T11:30:00.000-03:30");
}

}  // namespace
}  // namespace h8::platform
