#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/CivilTime.h"
#include "workbench/Record.h"
#include "workbench/RecordText.h"

namespace h8::workbench {
namespace {

// The time as the record writes it, in the offset the QDateTime carries.
std::string IsoText(const QDateTime& t) {
    return platform::IsoLocalTime(t.toMSecsSinceEpoch(), t.offsetFromUtc());
}

TEST(ParseRecordTimeTest, AgreesWithQtOverYearsOffsetsAndLeapDays) {
    std::mt19937_64 rng(5);
    const std::int64_t from =
        QDateTime(QDate(1971, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const std::int64_t to =
        QDateTime(QDate(2200, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const int offsets[] = {0, 9 * 3600, -(3 * 3600 + 1800), 14 * 3600, -12 * 3600, 5 * 3600 + 2700};
    std::vector<QDateTime> times = {
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), QTimeZone(9 * 3600)),
        QDateTime(QDate(2000, 2, 29), QTime(0, 0), QTimeZone(-3600)),
        QDateTime(QDate(2100, 3, 1), QTime(0, 0, 0, 1), QTimeZone(0)),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone(0)),
    };
    for (int i = 0; i < 3000; ++i) {
        const auto ms =
            from + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(to - from));
        times.push_back(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(offsets[i % 6])));
    }
    for (const auto& t : times) {
        const std::string text = IsoText(t);
        int offset = -1;
        const auto got = ParseRecordTime(text, &offset);
        ASSERT_TRUE(got.has_value()) << text;
        ASSERT_EQ(*got, t.toMSecsSinceEpoch()) << text;
        ASSERT_EQ(offset, t.offsetFromUtc()) << text;
    }
    const struct {
        const char* text;
        std::int64_t ms;  // since 2026-12-22T00:00Z
    } forms[] = {
        {"2026-12-22T00:00:00Z", 0},
        {"2026-12-22T09:00:00.5+0900", 500},
        {"2026-12-22 00:00:01.123456+00:00", 1123},
    };
    const std::int64_t day =
        QDateTime(QDate(2026, 12, 22), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    for (const auto& f : forms) EXPECT_EQ(ParseRecordTime(f.text), day + f.ms) << f.text;
    for (const char* bad : {"2026-12-22T08:03:31.045", "2026-13-22T08:03:31.045+09:00",
                            "2026-02-29T08:03:31.045+09:00", "2026-12-22T24:00:00.000+09:00",
                            "2026-12-22T08:03:31.+09:00", "2026-12-22T08:03:31.045+09:00x",
                            "2026-12-22T08:3:31.045+09:00", "", "frame"}) {
        EXPECT_FALSE(ParseRecordTime(bad).has_value()) << bad;
    }
}

TEST(RecordNumbersTest, WholeNumbersOf32BitsOnly) {
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"+17", true, 17},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"00000000001", false, 0},  // more digits than a 32-bit number has
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {" 1", false, 0},
        {"1.0", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t value = 99;
        EXPECT_EQ(detail::ParseInt32(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }
}

TEST(RecordNumbersTest, DecimalNumbersWithAPointAndEmptyAsNone) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.008", true, 0.008}, {"1e-05", true, 1e-05}, {"+200", true, 200}, {"-3.5", true, -3.5},
        {"0,5", false, 0},      {"1.5x", false, 0},     {" 1", false, 0},    {"abc", false, 0},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ(detail::ParseDouble(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    double none = 0;
    EXPECT_TRUE(detail::ParseDouble("", none));
    EXPECT_TRUE(std::isnan(none));
}

TEST(RecordNumbersTest, TheDateMemoGivesTheSameInstantsAsAFreshParse) {
    detail::DateMemo memo;
    for (const char* text : {"2026-12-22T08:00:00.000+09:00", "2026-12-22T23:59:59.999+09:00",
                             "2026-12-23T00:00:00.000+09:00", "2026-12-22T12:00:00.000-03:30"}) {
        int memoOffset = 0, freshOffset = 0;
        EXPECT_EQ(detail::ParseTime(text, &memoOffset, &memo),
                  detail::ParseTime(text, &freshOffset, nullptr))
            << text;
        EXPECT_EQ(memoOffset, freshOffset) << text;
    }
}

}  // namespace
}  // namespace h8::workbench
