/*
 * Checks the way from four typed texts to the bytes of a parameter frame. TextToNumber reads a
 * text by the rules of a locale, HexPad4 and HexPad8 round a value and write it as hexadecimal
 * digits, and HexPairToByte turns two digits into a byte. The first suites test these steps alone;
 * the frame suites then expect from FillParamFrame the bytes that the steps give together after
 * scaling. A text that cannot be converted ends the filling, and the index of its box is returned.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

#include "protocol/ParamFrame.h"
#include "support/CaseName.h"

namespace h8::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Text to number --------------------------------------------------------

struct NumberCase {
    const char* text;  // UTF-8
    QLocale::Language language;
    // Empty when the text must be refused.
    std::optional<double> expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TextToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTest, ReadsTheWholeTextOrFails) {
    const auto& c = GetParam();
    const auto got = TextToNumber(QString::fromUtf8(c.text), QLocale(c.language));
    // Stops here on a mismatch, because the comparison below dereferences both values.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (c.expected) {
        EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
    }
}

constexpr auto kEn = QLocale::English;
constexpr auto kDe = QLocale::German;
constexpr auto kJa = QLocale::Japanese;

// Blanks around the number are skipped, including the tab and the ideographic space, whose UTF-8
// bytes are E3 80 80. That literal is split in two because the digits of "200" would otherwise be
// read as part of the hexadecimal escape. A blank inside the number refuses the whole text. So do
// "nan", "inf" and 1E999, which is too large for a double, so that scaling starts from a finite
// number.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToNumberTest,
    ::testing::Values(NumberCase{"200", kJa, 200.0}, NumberCase{"  200  ", kJa, 200.0},
                      NumberCase{"\t200 ", kEn, 200.0},
                      NumberCase{"\xE3\x80\x80"
                                 "200",
                                 kJa, 200.0},
                      NumberCase{"0.008", kJa, 0.008}, NumberCase{"-0.008", kEn, -0.008},
                      NumberCase{"+5", kEn, 5.0}, NumberCase{".5", kEn, 0.5},
                      NumberCase{"1E-05", kJa, 0.00001}, NumberCase{"1e-05", kEn, 0.00001},
                      NumberCase{"4.9E-08", kEn, 4.9e-08}, NumberCase{"1E+5", kEn, 100000.0},
                      NumberCase{"", kJa, std::nullopt}, NumberCase{"   ", kJa, std::nullopt},
                      NumberCase{"???", kJa, std::nullopt}, NumberCase{"200abc", kJa, std::nullopt},
                      NumberCase{"abc200", kJa, std::nullopt},
                      NumberCase{"2 00", kEn, std::nullopt}, NumberCase{"1.2.3", kEn, std::nullopt},
                      NumberCase{"0x10", kEn, std::nullopt}, NumberCase{"nan", kEn, std::nullopt},
                      NumberCase{"inf", kEn, std::nullopt}, NumberCase{"-inf", kEn, std::nullopt},
                      NumberCase{"1E999", kEn, std::nullopt},
                      // Digit grouping is refused rather than read as a factor of 1000.
                      NumberCase{"1,000", kEn, std::nullopt}, NumberCase{"1,5", kEn, std::nullopt},
                      // A comma-decimal locale: the comma is the decimal separator and the
                      // point, its grouping character, is refused.
                      NumberCase{"12,25", kDe, 12.25}, NumberCase{" -0,008 ", kDe, -0.008},
                      NumberCase{"1E-05", kDe, 0.00001}, NumberCase{"12.25", kDe, std::nullopt},
                      NumberCase{"-0.008", kDe, std::nullopt},
                      NumberCase{"1.000", kDe, std::nullopt}),
    [](const auto& info) { return h8::test::NumberedCaseName(info.index, {info.param.text}); });

// --- Rounding and hexadecimal text ------------------------------------------

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in, out;
    } cases[] = {{2.5, 2.0},        {3.5, 4.0},   {-2.5, -2.0},  {-3.5, -4.0},
                 {122.5, 122.0},    {127.5, 128}, {2.4999, 2.0}, {2.5001, 3},
                 {-2.6, -3.0},      {0.5, 0.0},   {-0.5, -0.0},  {100.00000000000001, 100.0},
                 {65535.0, 65535.0}};
    // Zero and minus zero compare equal, so the sign of a zero result is not checked.
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

struct HexCase {
    double value;
    // At least four digits, but five or eight when the value needs them; empty when the rounded
    // value does not fit a signed 32-bit integer.
    std::optional<std::string> pad4;
    std::optional<std::string> pad8;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.value;
}

class HexPadTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexPadTest, PadsToTheWidthAndNeverCuts) {
    const auto& c = GetParam();
    EXPECT_EQ(HexPad4(c.value), c.pad4) << c.value;
    EXPECT_EQ(HexPad8(c.value), c.pad8) << c.value;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, HexPadTest,
    ::testing::Values(HexCase{0.0, "0000", "00000000"}, HexCase{2000.0, "07D0", "000007D0"},
                      HexCase{122.5, "007A", "0000007A"}, HexCase{127.5, "0080", "00000080"},
                      HexCase{65535.0, "FFFF", "0000FFFF"}, HexCase{65536.0, "10000", "00010000"},
                      HexCase{-50.0, "FFFFFFCE", "FFFFFFCE"}, HexCase{-0.4, "0000", "00000000"},
                      HexCase{80000.0, "13880", "00013880"},
                      HexCase{2147483647.0, "7FFFFFFF", "7FFFFFFF"},
                      HexCase{2147483647.5, std::nullopt, std::nullopt},
                      HexCase{2147483648.0, std::nullopt, std::nullopt},
                      HexCase{-2147483648.0, "80000000", "80000000"},
                      HexCase{-2147483648.5, "80000000", "80000000"},
                      HexCase{-2147483649.0, std::nullopt, std::nullopt},
                      HexCase{kInf, std::nullopt, std::nullopt},
                      HexCase{std::nan(""), std::nullopt, std::nullopt}),
    [](const auto& info) {
        // The index is passed along because several cases share the word "not_hex" and GoogleTest
        // needs distinct names.
        return h8::test::NumberedCaseName(info.index, {info.param.pad4.value_or("not_hex")});
    });

// The first digit counts sixteen times: 'C' and 'E' give 12 * 16 + 14 = 206, which is 0xCE.
TEST(HexPairToByteTest, ReadsTwoDigits) {
    const struct {
        char hi, lo;
        int byte;
    } cases[] = {
        {'0', '0', 0}, {'0', 'A', 10}, {'7', 'D', 0x7D}, {'F', 'F', 255}, {'C', 'E', 0xCE}};
    for (const auto& c : cases) EXPECT_EQ(HexPairToByte(c.hi, c.lo), c.byte) << c.hi << c.lo;
}

// --- The frame ---------------------------------------------------------------

struct FrameCase {
    const char* name;
    // Box 0 is the temperature and fills bytes 0 and 1. Boxes 1 to 3 are the gains and fill four
    // bytes each, from bytes 2, 6 and 10. Every field has its high byte first.
    std::array<const char*, 4> boxes;
    // Index from 0 to 3 of the first box that fails; empty when all four convert.
    std::optional<int> failedBox;
    // The temperature is sent in tenths and the gains in units of 0.0000001. So "200" becomes
    // 2000, or 07 D0, and "0.008" becomes 80000, or 00 01 38 80.
    Bytes bytes0to13;  // expected when every box converts
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class FillParamFrameTest : public ::testing::TestWithParam<FrameCase> {};

// Lets the case table hold plain UTF-8 literals while FillParamFrame gets QStrings.
std::array<QString, 4> Texts(const std::array<const char*, 4>& boxes) {
    std::array<QString, 4> t;
    for (std::size_t i = 0; i < 4; ++i) t[i] = QString::fromUtf8(boxes[i]);
    return t;
}

TEST_P(FillParamFrameTest, PacksTheFourFields) {
    const auto& c = GetParam();
    // Starts at zero so that the last loop can tell whether anything was written past the four
    // fields.
    ParamBuffer buffer{};
    const auto failed = FillParamFrame(buffer, Texts(c.boxes), QLocale(QLocale::Japanese));
    EXPECT_EQ(failed, c.failedBox);
    // After a failure the fields are only partly filled, so they are not compared here;
    // FillParamFrameStopTest covers that state.
    if (!c.failedBox) {
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 14), c.bytes0to13);
    }
    // Runs for failing cases too: bytes from 14 on stay untouched either way.
    for (int i = 14; i < kParamBufferSize; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FillParamFrameTest,
    ::testing::Values(
        FrameCase{"DesignTexts",
                  {"200", "0.008", "0.00001", "0"},
                  std::nullopt,
                  {0x07, 0xD0, 0x00, 0x01, 0x38, 0x80, 0x00, 0x00, 0x00, 0x64, 0, 0, 0, 0}},
        FrameCase{"HalfDown",
                  {"12.25", "0", "0", "0"},
                  std::nullopt,
                  {0x00, 0x7A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"HalfUp",
                  {"12.75", "0", "0", "0"},
                  std::nullopt,
                  {0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"Largest16Bit",
                  {"6553.5", "0", "0", "0"},
                  std::nullopt,
                  {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"FiveDigitsFirstAndLastTwo",
                  {"6553.6", "0", "0", "0"},
                  std::nullopt,
                  {0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"NegativeTemperature5",
                  {"-5", "0", "0", "0"},
                  std::nullopt,
                  {0xFF, 0xCE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"NegativeTemperature30",
                  {"-30", "0", "0", "0"},
                  std::nullopt,
                  {0xFF, 0xD4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"NegativeGain",
                  {"0", "-0.008", "0", "0"},
                  std::nullopt,
                  {0, 0, 0xFF, 0xFE, 0xC7, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"LargestGain",
                  {"0", "214.7483647", "0", "0"},
                  std::nullopt,
                  {0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"GainsInTheirOwnBytes",
                  {"0", "0.0000001", "0.0000002", "-0.0000001"},
                  std::nullopt,
                  {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF}},
        FrameCase{"TinyGainRoundsToZero",
                  {"0", "0.000000049", "0", "0"},
                  std::nullopt,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        FrameCase{"BlanksAround",
                  {"  200  ", " 0.008", "0.00001 ", " 0 "},
                  std::nullopt,
                  {0x07, 0xD0, 0x00, 0x01, 0x38, 0x80, 0x00, 0x00, 0x00, 0x64, 0, 0, 0, 0}},
        FrameCase{"GainOutOfRange", {"200", "214.7483648", "0", "0"}, 1, {}},
        FrameCase{"EmptyTemperature", {"", "0.008", "0.00001", "0"}, 0, {}},
        FrameCase{"MissingI", {"200", "0.008", "???", "0"}, 2, {}},
        FrameCase{"LettersAfterD", {"200", "0.008", "0.00001", "200abc"}, 3, {}},
        FrameCase{"ScaledNotFinite", {"200", "1E308", "0", "0"}, 1, {}},
        FrameCase{"TemperatureOutOfRange", {"214748364.8", "0", "0", "0"}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillParamFrameStopTest, FieldsBeforeTheFailingBoxAreRewrittenLaterOnesKept) {
    ParamBuffer buffer;
    // A non-zero fill makes bytes that were not written stand out from zeros that were.
    buffer.fill(0xAA);
    const auto failed = FillParamFrame(buffer, Texts({"200", "0.008", "???", "0.0000001"}),
                                       QLocale(QLocale::Japanese));
    ASSERT_EQ(failed, 2);
    // Bytes 0 to 5 are new. Box 2 fails, so bytes 6 to 9 keep the fill, and so do bytes 10 to 13
    // although box 3 holds a good number. A failed call therefore leaves a mix of new and old
    // fields, and the result must be checked before the bytes are used.
    const Bytes expected = {0x07, 0xD0, 0x00, 0x01, 0x38, 0x80, 0xAA,
                            0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 14), expected);
}

TEST(FillParamFrameLocaleTest, CommaDecimalLocaleReadsCommaFractions) {
    ParamBuffer buffer{};
    EXPECT_EQ(
        FillParamFrame(buffer, Texts({"12,75", "0,008", "0,00001", "0"}), QLocale(QLocale::German)),
        std::nullopt);
    // "12,75" scales to 127.5 and rounds to the even 128, or 00 80. The gains give the same bytes
    // as "0.008" and "0.00001" do in a locale with a decimal point.
    const Bytes expected = {0x00, 0x80, 0x00, 0x01, 0x38, 0x80, 0x00, 0x00, 0x00, 0x64, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 14), expected);
    // The point is German grouping: "0.008" must not become 8.
    EXPECT_EQ(FillParamFrame(buffer, Texts({"200", "0.008", "0", "0"}), QLocale(QLocale::German)),
              1);
}

}  // namespace
}  // namespace h8::protocol
