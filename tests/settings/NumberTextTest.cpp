#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "settings/NumberText.h"

namespace h8::settings {
namespace {

TEST(NumberText, Integers) {
    struct {
        std::int32_t value;
        const char* text;
    } cases32[] = {{0, " 0"},
                   {3, " 3"},
                   {1000, " 1000"},
                   {-1, "-1"},
                   {std::numeric_limits<std::int32_t>::max(), " 2147483647"},
                   {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
    for (const auto& c : cases32) EXPECT_EQ(NumberText(c.value), c.text) << c.value;

    struct {
        std::int16_t value;
        const char* text;
    } cases16[] = {{0, " 0"}, {2, " 2"}, {-32768, "-32768"}, {32767, " 32767"}};
    for (const auto& c : cases16) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

struct DoubleCase {
    double value;
    const char* text;
};

TEST(NumberText, DoublesWithFifteenDigits) {
    const DoubleCase cases[] = {
        {200, " 200"},
        {0.008, " .008"},
        {0.00001, " 1E-05"},
        {0.00000015, " 1.5E-07"},
        {1e15, " 1E+15"},
        {999999999999999, " 999999999999999"},  // exponent 14: still plain
        {1e14, " 100000000000000"},
        {0.0001, " .0001"},  // exponent -4: still plain
        {-0.5, "-.5"},
        {-0.00001, "-1E-05"},
        {-1e15, "-1E+15"},
        {0.0, " 0"},
        {-0.0, " 0"},
        {1.5, " 1.5"},
        {1.25e-100, " 1.25E-100"},
        {1.5e300, " 1.5E+300"},
        {0.1, " .1"},  // binary value rounds to .1
        {1.0 / 3.0, " .333333333333333"},
        {2.0 / 3.0, " .666666666666667"},
        {123456789.125, " 123456789.125"},
        {9.9999999999999995e14, " 1E+15"},  // rounds up into exponent form
        {0.5, " .5"},
        {std::numeric_limits<double>::infinity(), " INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, FloatsWithSevenDigits) {
    struct {
        float value;
        const char* text;
    } cases[] = {
        {1200.0f, " 1200"},
        {-120.0f, "-120"},
        {2370.0f, " 2370"},
        {10000000.0f, " 1E+07"},
        {9999999.0f, " 9999999"},
        {4.9e-8f, " 4.9E-08"},
        {0.008f, " .008"},  // the float is 0.00800000037997961; seven digits hide it
        {0.1f, " .1"},
        {-0.0f, " 0"},
        {1.0f / 3.0f, " .3333333"},
        {123456789.0f, " 1.234568E+08"},
        {0.00001f, " 1E-05"},
        {16777216.0f, " 1.677722E+07"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// Halves go to the even neighbour, judged on the exact binary value, as
// printf does.
TEST(NumberText, RoundsHalvesToEvenOnTheBinaryValue) {
    const DoubleCase doubles[] = {
        {1000000000000005.0, " 1E+15"},                 // exact half, 0 is even: down
        {1000000000000015.0, " 1.00000000000002E+15"},  // exact half, 1 is odd: up
        {1000000000000025.0, " 1.00000000000002E+15"},
        {0.3, " .3"},  // binary value just below .3 still rounds to it
    };
    for (const auto& c : doubles) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
    EXPECT_EQ(NumberText(1234567.5f), " 1234568");  // exact half, 7 is odd: up
    EXPECT_EQ(NumberText(1234566.5f), " 1234566");  // exact half, 6 is even: down
    EXPECT_EQ(NumberText(-1234567.5f), "-1234568");
}

TEST(NumberText, PointIsDotWhateverTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // Linux's names, then the Windows C runtime's.
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = true;
            break;
        }
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(NumberText(0.008), " .008");
    EXPECT_EQ(NumberText(1.5f), " 1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace h8::settings
