#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DiagnosticLog.h"
#include "platform/Diagnostics.h"
#include "support/Pty.h"

namespace h8::platform {
namespace {

namespace fs = std::filesystem;

class DiagnosticLogTest : public ::testing::Test {
  protected:
    std::string Read(const fs::path& p) { return test::ReadFileBytes(p.string()); }

    test::TempDir dir;
    const fs::path path = fs::path(dir.Path()) / DiagnosticLog::kFileName;
};

TEST_F(DiagnosticLogTest, LinesGoWithTheirTimeAndTheFileMovesAsideAtItsCap) {
    // 20 bytes a line with its time and line end: three fit below 64.
    DiagnosticLog log(path, 64);
    const std::string t = "12:00:00";
    auto line = [&](char c) { return t + " " + std::string(9, c) + "\r\n"; };
    ASSERT_EQ(line('a').size(), 20u);

    // After three lines the file holds 60 bytes, still under 64; a fourth would make 80.
    for (char c : {'a', 'b', 'c'}) ASSERT_TRUE(log.Write(std::string(9, c), t));
    EXPECT_EQ(Read(path), line('a') + line('b') + line('c'));
    EXPECT_FALSE(fs::exists(log.OlderPath()));

    // The fourth would pass the cap: the file moves to .1 first.
    ASSERT_TRUE(log.Write(std::string(9, 'd'), t));
    EXPECT_EQ(Read(path), line('d'));
    EXPECT_EQ(Read(log.OlderPath()), line('a') + line('b') + line('c'));

    // Once more: the older .1 is replaced, two files at most.
    for (char c : {'e', 'f', 'g'}) ASSERT_TRUE(log.Write(std::string(9, c), t));
    // The lines e and f join d to reach 60 bytes, so g causes the second move and a, b and c are
    // lost.
    EXPECT_EQ(Read(path), line('g'));
    EXPECT_EQ(Read(log.OlderPath()), line('d') + line('e') + line('f'));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2);
}

TEST_F(DiagnosticLogTest, ALineLongerThanTheCapStillGoesIntoAnEmptyFile) {
    DiagnosticLog log(path, 16);
    ASSERT_TRUE(log.Write(std::string(40, 'x'), "t"));
    // One byte of time, a space, 40 of text and the line end make 44, well over the cap of 16.
    // With nothing written before it, there is no file to move aside.
    EXPECT_EQ(Read(path).size(), 44u);
    EXPECT_FALSE(fs::exists(log.OlderPath()));
}

TEST_F(DiagnosticLogTest, AFolderThatIsNotThereLosesTheLineOnly) {
    DiagnosticLog log(fs::path(dir.Path()) / "gone" / DiagnosticLog::kFileName);
    EXPECT_FALSE(log.Write("port lost", "t"));
}

TEST_F(DiagnosticLogTest, DiagnoseWritesTheLogOnceOneIsSet) {
    Diagnose("before any log");
    EXPECT_FALSE(fs::exists(path));
    SetDiagnosticLog(path);
    Diagnose("com1 COM1: the port went away");
    Diagnose("com1 COM1: the port is back");
    // The log is set through a free function, not held by the fixture, so it is unset here; this
    // also lets the next line show that nothing more is written.
    SetDiagnosticLog({});
    Diagnose("after");
    const std::string text = Read(path);
    // The time in front is not known to the test, so it searches from the space that follows it up
    // to the line end.
    EXPECT_NE(text.find(" com1 COM1: the port went away\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" com1 COM1: the port is back\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("before"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST_F(DiagnosticLogTest, EachLineCarriesItsTimeWithTheOffsetFromUtc) {
    // As ddd.csv has its times: local, to the millisecond, with the offset
    // (never "Z"), so that the two can be laid side by side.
    SetDiagnosticLog(path);
    Diagnose("com1 COM1: the port went away");
    SetDiagnosticLog({});
    const std::string text = Read(path);
    // The time's shape: '9' stands for a digit, '+' for either sign.
    const std::string shape = "9999-99-99T99:99:99.999+99:99 com1 COM1: the port went away\r\n";
    const auto fits = [&] {
        if (text.size() != shape.size()) return false;
        for (std::size_t k = 0; k < shape.size(); ++k) {
            const char want = shape[k], got = text[k];
            if (want == '9'   ? !(got >= '0' && got <= '9')
                : want == '+' ? got != '+' && got != '-'
                              : got != want)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(fits()) << text;
}

}  // namespace
}  // namespace h8::platform
