/*
 * Checks how received bytes become two 16-bit numbers and the text shown for them, with each byte
 * as two hexadecimal digits.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "protocol/MonitorFrame.h"

namespace h8::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexByteTest, TwoUpperCaseDigits) {
    const struct {
        int value;
        const char* text;
    } cases[] = {{0, "00"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {0xD2, "D2"}, {255, "FF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(HexByte(static_cast<std::uint8_t>(c.value)), QLatin1String(c.text)) << c.value;
    }
}

// Bytes 1 and 2 form the first value, high byte first, so FF FE is 65534; bytes 3 and 4 give 256.
// The two extra bytes must not show up anywhere.
TEST(ReadMonitorFrameTest, UsesTheFirstFiveBytesOnly) {
    const Bytes bytes = {0x0A, 0xFF, 0xFE, 0x01, 0x00, 0x99, 0x98};
    const MonitorFrame frame = ReadMonitorFrame(bytes);
    EXPECT_EQ(frame.value1, 65534);
    EXPECT_EQ(frame.value2, 256);
    EXPECT_EQ(FrameText(frame), QLatin1String("0A\tFF\tFE\t01\t00\r\n 65534\t 256\r\n"));
}

}  // namespace
}  // namespace h8::protocol
