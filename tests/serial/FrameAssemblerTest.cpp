#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "serial/FrameAssembler.h"
#include "support/CaseName.h"

namespace h8::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serial::kFrameBytes;

// One look at the line, `atMs` after the case's start: the bytes it found
// waiting, or none.
struct Look {
    std::int64_t atMs;
    Bytes found;
};

struct AssemblyCase {
    const char* what;
    std::int32_t startMs;  // the tick counter's reading at the start
    std::vector<Look> looks;
    std::vector<Bytes> frames;
};

void PrintTo(const AssemblyCase& c, std::ostream* os) {
    *os << c.what;
}

class FrameAssemblyTest : public ::testing::TestWithParam<AssemblyCase> {};

// Every look that finds bytes hands them over; every look that finds none
// may end the frame.  The frames come out in the order they end.
TEST_P(FrameAssemblyTest, AFrameEndsOnlyWhenALookAfterTheQuietTimeFindsNothing) {
    const AssemblyCase& c = GetParam();
    std::vector<Bytes> frames;
    serial::FrameAssembler assembler(
        [&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    for (const Look& look : c.looks) {
        // Readings as the counter gives them: modulo 2^32, signed.
        const auto at = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.startMs) +
                                                  static_cast<std::uint32_t>(look.atMs));
        if (look.found.empty()) {
            assembler.Expire(at);
        } else {
            assembler.Arrive(look.found, at);
        }
    }
    EXPECT_EQ(frames, c.frames) << c.what;
}

const Bytes kA{0x21, 0x12, 0x34};
const Bytes kB{0x56, 0x78, 0x9A};
const Bytes kAB{0x21, 0x12, 0x34, 0x56, 0x78, 0x9A};

// The second burst found by a look `delay` ms after the quiet time was due:
// one frame, which ends only 170 ms after that late look.
AssemblyCase LateLook(const char* what, std::int64_t delay, std::int32_t start = 1000) {
    return {what,
            start,
            {{0, kA}, {169, {}}, {170 + delay, kB}, {170 + delay + 169, {}}, {340 + delay, {}}},
            {kAB}};
}

Bytes Run(std::size_t n, std::uint8_t first) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Looks, FrameAssemblyTest,
    ::testing::Values(
        AssemblyCase{"a look on time finds nothing: the frame ends",
                     1000,
                     {{0, kA}, {170, {}}, {400, kB}, {570, {}}},
                     {kA, kB}},
        AssemblyCase{
            "a look before the quiet time is over ends nothing", 1000, {{0, kA}, {169, {}}}, {}},
        // A reading taken before the bytes were (another thread's, or the
        // counter read before the read call): no quiet time has passed yet.
        AssemblyCase{"a look with a reading from before the last byte ends nothing",
                     1000,
                     {{0, kA}, {-1, {}}, {-169, {}}, {169, {}}},
                     {}},
        AssemblyCase{
            "bursts 100 ms apart", 1000, {{0, kA}, {100, kB}, {269, {}}, {270, {}}}, {kAB}},
        LateLook("a look 50 ms late with bytes waiting", 50),
        LateLook("a look 100 ms late with bytes waiting", 100),
        LateLook("a look 250 ms late with bytes waiting", 250),
        LateLook("a look 500 ms late with bytes waiting", 500),
        LateLook("a late look across the counter's sign change", 300, 2147483600),
        LateLook("a late look across the counter's run-over to 0", 300, -100),
        AssemblyCase{"a late look that finds nothing ends the frame; the next bytes begin one",
                     1000,
                     {{0, kA}, {470, {}}, {471, kB}, {641, {}}},
                     {kA, kB}},
        AssemblyCase{"several late looks in a row, each with bytes",
                     1000,
                     {{0, {1}}, {400, {2}}, {900, {3}}, {1069, {}}, {1070, {}}},
                     {{1, 2, 3}}},
        AssemblyCase{"the 12001-byte bound ends a frame at once, late or not",
                     1000,
                     {{0, Run(12000, 0)}, {500, Run(6, 0xE0)}, {670, {}}},
                     {[] {
                          Bytes b = Run(12000, 0);
                          b.push_back(0xE0);
                          return b;
                      }(),
                      Run(5, 0xE1)}}),
    h8::test::ByWhat());

TEST(FrameAssemblerTest, TheTimeUntilDueCountsFromTheLastByte) {
    serial::FrameAssembler assembler([](std::span<const std::uint8_t>) {});
    assembler.Arrive(kA, 1000);
    EXPECT_EQ(assembler.MsUntilDue(1000), serial::kQuietMs);
    EXPECT_EQ(assembler.MsUntilDue(1100), serial::kQuietMs - 100);
    EXPECT_EQ(assembler.MsUntilDue(1170), 0);
    EXPECT_EQ(assembler.MsUntilDue(5000), 0);
    // A reading from before the last byte: the whole quiet time is ahead.
    EXPECT_EQ(assembler.MsUntilDue(999), serial::kQuietMs);
    EXPECT_EQ(assembler.MsUntilDue(1000 - 100000), serial::kQuietMs);
}

TEST(FrameAssemblerTest, FinishEndsTheOpenFrameAndAFailedReadGivesItUp) {
    std::vector<Bytes> frames;
    serial::FrameAssembler assembler(
        [&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    assembler.Finish();
    EXPECT_TRUE(frames.empty()) << "no frame open";
    assembler.Arrive(kA, 0);
    assembler.Finish();
    EXPECT_EQ(frames, std::vector<Bytes>{kA});
    assembler.Arrive(kB, 10);
    assembler.ReadFailed();
    assembler.Expire(500);
    EXPECT_EQ(frames, std::vector<Bytes>{kA});
    EXPECT_FALSE(assembler.MsUntilDue(500).has_value());
}

}  // namespace
}  // namespace h8::test
