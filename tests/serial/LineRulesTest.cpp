/*
 * Pins down how a port index becomes a device name, how a speed index becomes a baud rate, and
 * which fields of a reported line record change when new settings are applied. The rules are
 * called directly with plain values, so no port is opened. Most checks are tables: a case holds
 * the input and the expected result, and a parameterised test compares the two. The record tests
 * share Reported() as their starting point, and the expected records are built from it too, so a
 * case spells out only the fields that should differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "serial/CommLink.h"
#include "serial/LineRules.h"
#include "support/CaseName.h"

namespace h8::serial {
namespace {

struct NameCase {
    int index;
    std::string name;
};

class ComPortNameTest : public ::testing::TestWithParam<NameCase> {};

// The index counts from 0 and the name from 1, so index 8 gives com9. An index outside 0 to 28
// gives an empty name, not an error.
TEST_P(ComPortNameTest, NamesTheDevice) {
    EXPECT_EQ(ComPortName(GetParam().index), GetParam().name);
}

// The values sit on the edges of the rule: 8 and 9 are where the short form gives way to the long
// one that Windows needs above COM9, and 28 and 29 are the last name and the first empty one.
INSTANTIATE_TEST_SUITE_P(Indices, ComPortNameTest,
                         ::testing::Values(NameCase{0, "com1"}, NameCase{8, "com9"},
                                           NameCase{9, "\\\\.\\com10"},
                                           NameCase{28, "\\\\.\\com29"}, NameCase{29, ""},
                                           NameCase{-1, ""}, NameCase{32767, ""}),
                         [](const auto& info) {
                             // Three cases expect an empty name, so the running index goes into
                             // the label as well: GoogleTest refuses duplicate case names.
                             return h8::test::NumberedCaseName(
                                 info.index,
                                 {info.param.name.empty() ? "no_name" : info.param.name});
                         });

TEST(ComPortNameTest, LongFormStartsWithTwoBackslashesPointBackslash) {
    const std::string name = ComPortName(9);
    // Four characters of prefix and five of "com10" make 9. The check is fatal so that the
    // indexing below stays inside the string.
    ASSERT_EQ(name.size(), 9u);
    EXPECT_EQ(name[0], '\\');
    EXPECT_EQ(name[1], '\\');
    EXPECT_EQ(name[2], '.');
    EXPECT_EQ(name[3], '\\');
}

struct SpeedCase {
    std::int16_t index;
    // The speed the port had before; it decides the result only for indices 10 and 11.
    std::int64_t present;
    std::int64_t speed;
};

class BaudRateTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(BaudRateTest, FollowsTheSpeedRule) {
    EXPECT_EQ(BaudRateForIndex(GetParam().index, GetParam().present), GetParam().speed);
}

// Outside 7 to 11 the speed is 600 times 2 to the power of the index: 3 gives 4800, 12 gives 600 *
// 4096 = 2457600, and -4 gives 37.5, rounded to 38. Indices 7, 8 and 9 have fixed speeds that
// break the doubling.
INSTANTIATE_TEST_SUITE_P(
    Indices, BaudRateTest,
    ::testing::Values(SpeedCase{-1, 9600, 300}, SpeedCase{0, 9600, 600}, SpeedCase{1, 9600, 1200},
                      SpeedCase{2, 9600, 2400}, SpeedCase{3, 9600, 4800}, SpeedCase{4, 1200, 9600},
                      SpeedCase{5, 9600, 19200}, SpeedCase{6, 9600, 38400},
                      SpeedCase{7, 9600, 56000}, SpeedCase{8, 9600, 57600},
                      SpeedCase{9, 9600, 115200},
                      // 10 and 11 keep whatever the port reported.
                      SpeedCase{10, 19200, 19200}, SpeedCase{11, 56000, 56000}, SpeedCase{10, 0, 0},
                      SpeedCase{12, 9600, 2457600}, SpeedCase{21, 9600, 1258291200},
                      // Past 21 no signed 32-bit field holds the speed.
                      SpeedCase{22, 9600, 2516582400LL},
                      // Negative indices round to the nearest integer.
                      SpeedCase{-4, 9600, 38}, SpeedCase{-6, 9600, 9}, SpeedCase{-11, 9600, 0}),
    [](const auto& info) {
        return h8::test::NumberedCaseName(info.index, {"index", std::to_string(info.param.index),
                                                       "gives", std::to_string(info.param.speed)});
    });

// A 32-bit shift by 32 or more could wrap round to a small, believable speed. The result must stay
// above the largest unsigned 32-bit value so that it can still be told apart from a real one.
TEST(BaudRateTest, HugeIndicesStayOutOfRangeInsteadOfWrapping) {
    for (const std::int16_t index : {std::int16_t{32}, std::int16_t{1000}, std::int16_t{32767}}) {
        EXPECT_GT(BaudRateForIndex(index, 9600), 4294967295LL) << index;
    }
    EXPECT_EQ(BaudRateForIndex(-32768, 9600), 0);
}

// A reported record with every field away from what the rules write, so a
// field that is wrongly touched shows.
LineSettings Reported() {
    LineSettings s;
    s.baudRate = 19200;
    s.dataBits = 6;
    s.parity = 4;
    // Code 1 is one and a half stop bits, which neither stop-bit setting writes, so a change to
    // one or two shows.
    s.stopBits = 1;
    s.binary = true;
    s.checkParity = true;
    s.ctsFlow = true;
    s.dsrFlow = true;
    s.xonXoffOut = true;
    s.xonXoffIn = false;
    s.xonChar = 0x41;
    s.xoffChar = 0x42;
    s.xonLimit = 2048;
    s.xoffLimit = 512;
    return s;
}

struct ChangeCase {
    const char* what;
    CommSettings settings;
    // A function and not a finished record, so that the table can build its expectation from
    // Reported() with a lambda that captures nothing.
    LineSettings (*expected)();
};

CommSettings Settings(std::int16_t baud, std::int16_t size, std::int16_t stop, std::int16_t parity,
                      std::int16_t xflow) {
    CommSettings c;
    c.baudRate = baud;
    c.dataSize = size;
    c.stopBit = stop;
    c.parity = parity;
    c.xFlow = xflow;
    c.rxCrLf = 5;
    c.txCrLf = 6;
    return c;
}

class ChangeLineSettingsTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeLineSettingsTest, ChangesOnlyTheNamedFields) {
    EXPECT_EQ(ChangeLineSettings(GetParam().settings, Reported()), GetParam().expected())
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeLineSettingsTest,
    ::testing::Values(ChangeCase{"defaults", Settings(3, 1, 0, 2, 0),
                                 [] {
                                     // Size 1 means 8 data bits, as the size is added to 7. Flow 0
                                     // clears both directions but leaves the XON/XOFF characters
                                     // and limits as reported.
                                     LineSettings s = Reported();
                                     s.baudRate = 4800;
                                     s.dataBits = 8;
                                     s.parity = 2;
                                     s.stopBits = kOneStopBit;
                                     s.xonXoffOut = false;
                                     s.xonXoffIn = false;
                                     return s;
                                 }},
                      ChangeCase{"two stop bits, XON/XOFF", Settings(9, 0, 1, 1, 1),
                                 [] {
                                     // Only flow 1 writes the two characters and the two limits
                                     // besides the direction flags.
                                     LineSettings s = Reported();
                                     s.baudRate = 115200;
                                     s.dataBits = 7;
                                     s.parity = 1;
                                     s.stopBits = kTwoStopBits;
                                     s.xonXoffOut = true;
                                     s.xonXoffIn = true;
                                     s.xonChar = 0x11;
                                     s.xoffChar = 0x13;
                                     s.xonLimit = 100;
                                     s.xoffLimit = 100;
                                     return s;
                                 }},
                      ChangeCase{"STOPBIT 2 and XFLOW 2 keep what was reported; speed kept by 11",
                                 Settings(11, 1, 2, 3, 2),
                                 [] {
                                     LineSettings s = Reported();
                                     s.dataBits = 8;
                                     s.parity = 3;
                                     return s;
                                 }},
                      ChangeCase{"out-of-range values pass through for the device to refuse",
                                 Settings(22, 2, -1, 7, -1),
                                 [] {
                                     // Stop -1 and flow -1 act like the unknown value 2 above and
                                     // keep what was reported, while size 2 becomes 9 bits and
                                     // parity 7 is copied.
                                     LineSettings s = Reported();
                                     s.baudRate = 2516582400LL;
                                     s.dataBits = 9;
                                     s.parity = 7;
                                     return s;
                                 }}),
    h8::test::ByWhat());

// 32767 + 7 is 32774. Cut to a byte it would become 6, and the parity -32768 would become 0, both
// of which look like ordinary settings; kept whole, they can still be refused.
TEST(ChangeLineSettingsTest, ByteFieldsOutsideAByteAreNotTruncated) {
    const LineSettings s = ChangeLineSettings(Settings(3, 32767, 0, -32768, 0), Reported());
    EXPECT_EQ(s.dataBits, 32774);
    EXPECT_EQ(s.parity, -32768);
}

}  // namespace
}  // namespace h8::serial
