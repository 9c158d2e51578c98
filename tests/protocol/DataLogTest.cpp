/*
 * Checks a log that appends pairs of numbers to a file as text lines and copes with a file that
 * cannot be written for a while. Lines that fail are held in memory up to a bound, and a later
 * append writes them first, oldest first, before its own line. The tests provoke failures in two
 * ways: a directory in the file's place makes opening fail, and a file size limit stops a write
 * partway. The user is told once per fault, and the fault lasts until no line is held any more.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "protocol/DataLog.h"
#include "protocol/Messages.h"
#include "support/Fakes.h"
#include "support/FileSizeLimit.h"
#include "support/Pty.h"

namespace h8::protocol {
namespace {

namespace fs = std::filesystem;

// The first case spells the line out in byte codes: 1234 and 567 take 14 bytes, counting the
// blanks around each number, the tab and CR LF.
TEST(LogLineTest, ValuesWithTrailingBlankTabAndCrLf) {
    const struct {
        std::int32_t v1, v2;
        std::string bytes;
    } cases[] = {
        {1234, 567, "\x20\x31\x32\x33\x34\x20\x09\x20\x35\x36\x37\x20\x0D\x0A"},
        {0, 0, " 0 \t 0 \r\n"},
        {65535, 65535, " 65535 \t 65535 \r\n"},
        {7, 40000, " 7 \t 40000 \r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogLine(c.v1, c.v2), c.bytes) << c.v1 << " " << c.v2;
}

using test::FileSizeLimit;

// Each test builds its own DataLog, since some need file content or a smaller bound first.
class DataLogTest : public ::testing::Test {
  protected:
    std::string FileBytes() const { return test::ReadFileBytes(path); }
    // A directory in the file's place makes every open fail, also for root;
    // the file's content comes back with it.
    void BlockFile() {
        // The content has to be read before the file is removed.
        saved = FileBytes();
        fs::remove(path);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(fs::create_directory(path));
    }
    void UnblockFile() {
        fs::remove(path);
        // With nothing saved no file is put back, so the next append has to create it.
        if (!saved.empty()) test::WriteFileBytes(path, saved);
    }
    // Counts all notices since the test began, not since the last call, and checks that each is a
    // non-modal warning with the expected text.
    int Notices() const {
        int n = 0;
        for (const auto& s : prompt.shown) {
            EXPECT_EQ(s.text, QString::fromUtf8(kDataLogWriteFailed));
            EXPECT_FALSE(s.modal);
            EXPECT_EQ(s.icon, platform::Icon::Exclamation);
            ++n;
        }
        return n;
    }

    // Must stay above path, whose initializer uses it; members are initialized in declaration
    // order.
    test::TempDir dir;
    std::string path = dir.File("ddd.dat");
    std::string saved;
    test::FakePrompt prompt;
};

TEST_F(DataLogTest, CreatesTheFileAndAppendsInOrder) {
    DataLog log(path, prompt);
    log.AppendDataLog(1234, 567);
    // Read while the log still exists, so the line must have reached the file when the append
    // returns.
    EXPECT_EQ(FileBytes(), LogLine(1234, 567));
    log.AppendDataLog(0, 65535);
    EXPECT_EQ(FileBytes(), LogLine(1234, 567) + LogLine(0, 65535));
    EXPECT_EQ(Notices(), 0);
    EXPECT_FALSE(log.Faulted());
}

TEST_F(DataLogTest, KeepsTheContentOfAnEarlierRun) {
    const std::string earlier = " 1 \t 2 \r\n 3 \t 4 \r\n";
    test::WriteFileBytes(path, earlier);
    DataLog log(path, prompt);
    log.AppendDataLog(5, 6);
    EXPECT_EQ(FileBytes(), earlier + LogLine(5, 6));
}

TEST_F(DataLogTest, HoldsLinesWhileTheFileFailsAndWritesThemInOrderAfterwards) {
    DataLog log(path, prompt);
    log.AppendDataLog(1, 10);
    BlockFile();
    log.AppendDataLog(2, 20);
    log.AppendDataLog(3, 30);
    log.AppendDataLog(4, 40);
    EXPECT_EQ(Notices(), 1) << "told once per fault";
    EXPECT_TRUE(log.Faulted());
    EXPECT_EQ(log.PendingLines(), 3u);

    UnblockFile();
    log.AppendDataLog(5, 50);
    EXPECT_EQ(FileBytes(),
              LogLine(1, 10) + LogLine(2, 20) + LogLine(3, 30) + LogLine(4, 40) + LogLine(5, 50));
    EXPECT_EQ(log.PendingLines(), 0u);
    EXPECT_FALSE(log.Faulted());

    // A new fault is a new notice.
    BlockFile();
    log.AppendDataLog(6, 60);
    EXPECT_EQ(Notices(), 2);
}

TEST_F(DataLogTest, BoundKeepsTheOldestAndCountsTheRest) {
    DataLog log(path, prompt, 3);
    BlockFile();
    for (int v = 1; v <= 5; ++v) log.AppendDataLog(v, v);
    EXPECT_EQ(log.PendingLines(), 3u);
    EXPECT_EQ(log.DroppedLines(), 2u);

    UnblockFile();
    // Three lines are still held when 6 arrives, yet it is not dropped, because the file can take
    // them all again.
    log.AppendDataLog(6, 6);
    EXPECT_EQ(FileBytes(), LogLine(1, 1) + LogLine(2, 2) + LogLine(3, 3) + LogLine(6, 6));
    EXPECT_EQ(log.PendingLines(), 0u);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(DataLogTest, AShortWriteIsCutBackAndTheLineWrittenLater) {
    const std::string earlier = "0123456789";
    test::WriteFileBytes(path, earlier);
    DataLog log(path, prompt);
    {
        // Only 5 of the line's 14 bytes fit, so the write starts and then fails.
        FileSizeLimit limit(earlier.size() + 5);
        ASSERT_TRUE(limit.Ok());
        log.AppendDataLog(1234, 567);
        EXPECT_EQ(FileBytes(), earlier) << "no part of the line may stay";
        EXPECT_EQ(log.PendingLines(), 1u);
    }
    log.AppendDataLog(1, 2);
    EXPECT_EQ(FileBytes(), earlier + LogLine(1234, 567) + LogLine(1, 2));
    EXPECT_EQ(Notices(), 1);
}

TEST_F(DataLogTest, RecoveryThatStopsHalfwayKeepsWholeLinesAndTheRestInOrder) {
    DataLog log(path, prompt);
    BlockFile();
    log.AppendDataLog(11111, 1);
    log.AppendDataLog(22222, 2);
    log.AppendDataLog(33333, 3);
    UnblockFile();
    const std::string line1 = LogLine(11111, 1);
    {
        // Room for the first line and half of the second.
        FileSizeLimit limit(line1.size() + line1.size() / 2);
        ASSERT_TRUE(limit.Ok());
        log.AppendDataLog(44444, 4);
        // Each line is 13 bytes and the limit is 13 + 6 = 19, so the 6 bytes of the second line
        // that fit must be cut off again.
        EXPECT_EQ(FileBytes(), line1);
        // 22222 and 33333 are still held, and 44444 has joined behind them.
        EXPECT_EQ(log.PendingLines(), 3u);
        EXPECT_TRUE(log.Faulted());
    }
    log.AppendDataLog(55555, 5);
    EXPECT_EQ(FileBytes(), line1 + LogLine(22222, 2) + LogLine(33333, 3) + LogLine(44444, 4) +
                               LogLine(55555, 5));
    EXPECT_EQ(Notices(), 1) << "still the same fault";
}

}  // namespace
}  // namespace h8::protocol
