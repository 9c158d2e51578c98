/*
 * Exercises the data log against real files: each pair of values becomes one text line in ddd.dat,
 * and lines that cannot be written are held in memory until they can. Tests append through
 * CountedLog, which adds up reported fault starts in the fixture, then compare file bytes, pending
 * lines and fault state. Faults come from the file system itself: something else in the file's
 * place, or a cap on file size. The later tests call WriteHeldLines and follow the held lines into
 * the log, a rescue file or the report text. The fixture's helpers work on its path member, so
 * path must be set before a log is built on it.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "records/DataLog.h"
#include "support/Fakes.h"
#include "support/FileSizeLimit.h"
#include "support/NotAFile.h"
#include "support/Pty.h"

namespace h8::records {
namespace {

namespace fs = std::filesystem;

// The first case spells its bytes in hex, so the layout is pinned without relying on the escapes
// of the others: blank, digits, blank, tab, blank, digits, blank, CR, LF. For 1234 and 567 that
// makes 14 bytes. Neither value is padded to a width.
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

// The data log, counting the faults its appends report as begun.
class CountedLog : public DataLog {
  public:
    explicit CountedLog(const std::string& path, int& began,
                        std::size_t maxPending = kDefaultMaxPending)
        : DataLog(path, maxPending), began_(began) {}
    FaultChange AppendDataLog(std::int32_t value1, std::int32_t value2) {
        const FaultChange change = DataLog::AppendDataLog(value1, value2);
        // Counts the start of a fault, not each failed append; the change is still handed back to
        // the caller as it came.
        if (change == FaultChange::Began) ++began_;
        return change;
    }

  private:
    // Refers to the fixture's counter, so the count outlives the log and two logs in one test add
    // to the same total.
    int& began_;
};

class DataLogTest : public ::testing::Test {
  protected:
    std::string FileBytes() const { return test::ReadFileBytes(path); }
    // A directory in the file's place makes every open fail, also for root;
    // the file's content comes back with it.
    void BlockFile() {
        // The content has to be read before the next line deletes it. Blocking also works before
        // the log has written anything, since fs::remove on a missing path returns false and does
        // not throw.
        saved = FileBytes();
        fs::remove(path);
        ASSERT_TRUE(fs::create_directory(path));
    }
    void UnblockFile() {
        fs::remove(path);
        // With nothing saved no file is created, so the next append has to create ddd.dat itself.
        if (!saved.empty()) test::WriteFileBytes(path, saved);
    }
    // The faults the appends reported as begun: one notice each in the program.
    int Notices() const { return began; }

    test::TempDir dir;
    // Built from dir, which therefore has to be declared above it.
    std::string path = dir.File("ddd.dat");
    std::string saved;
    int began = 0;
};

TEST_F(DataLogTest, CreatesTheFileAndAppendsInOrder) {
    CountedLog log(path, began);
    log.AppendDataLog(1234, 567);
    EXPECT_EQ(FileBytes(), LogLine(1234, 567));
    log.AppendDataLog(0, 65535);
    EXPECT_EQ(FileBytes(), LogLine(1234, 567) + LogLine(0, 65535));
    EXPECT_EQ(Notices(), 0);
    EXPECT_FALSE(log.Faulted());
}

TEST_F(DataLogTest, KeepsTheContentOfAnEarlierRun) {
    const std::string earlier = " 1 \t 2 \r\n 3 \t 4 \r\n";
    test::WriteFileBytes(path, earlier);
    CountedLog log(path, began);
    log.AppendDataLog(5, 6);
    EXPECT_EQ(FileBytes(), earlier + LogLine(5, 6));
}

TEST_F(DataLogTest, HoldsLinesWhileTheFileFailsAndWritesThemInOrderAfterwards) {
    CountedLog log(path, began);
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
    // The successful append of 5 ended the first fault, so this failure counts as a second one,
    // not as more of the first.
    log.AppendDataLog(6, 60);
    EXPECT_EQ(Notices(), 2);
}

// With a bound of 3, the appends 1 to 5 leave 1, 2 and 3 held, while 4 and 5 are dropped and
// counted.
TEST_F(DataLogTest, BoundKeepsTheOldestAndCountsTheRest) {
    CountedLog log(path, began, 3);
    BlockFile();
    for (int v = 1; v <= 5; ++v) log.AppendDataLog(v, v);
    EXPECT_EQ(log.PendingLines(), 3u);
    EXPECT_EQ(log.DroppedLines(), 2u);

    UnblockFile();
    // The list is still full when 6 arrives, yet 6 is not dropped: the file is writable again, so
    // the held lines make way first. The file then holds 1, 2, 3, 6.
    log.AppendDataLog(6, 6);
    EXPECT_EQ(FileBytes(), LogLine(1, 1) + LogLine(2, 2) + LogLine(3, 3) + LogLine(6, 6));
    EXPECT_EQ(log.PendingLines(), 0u);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(DataLogTest, AShortWriteIsCutBackAndTheLineWrittenLater) {
    const std::string earlier = "0123456789";
    test::WriteFileBytes(path, earlier);
    CountedLog log(path, began);
    {
        // The file has 10 bytes and may grow to 15, but the line needs 14, so 5 bytes of it fit.
        // The log has to take those back and hold the whole line, or the later retry would leave a
        // fragment in front of it.
        FileSizeLimit limit(earlier.size() + 5);
        ASSERT_TRUE(limit.Ok());
        log.AppendDataLog(1234, 567);
        EXPECT_EQ(FileBytes(), earlier) << "no part of the line may stay";
        EXPECT_EQ(log.PendingLines(), 1u);
    }
    // The cap applies to the inner block, so this append finds room and writes the held line ahead
    // of its own.
    log.AppendDataLog(1, 2);
    EXPECT_EQ(FileBytes(), earlier + LogLine(1234, 567) + LogLine(1, 2));
    EXPECT_EQ(Notices(), 1);
}

// A retry can itself fail partway. Lines that went out whole must leave the held list, or they
// would be written twice; the one cut short must stay at its head.
TEST_F(DataLogTest, RecoveryThatStopsHalfwayKeepsWholeLinesAndTheRestInOrder) {
    CountedLog log(path, began);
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
        EXPECT_EQ(FileBytes(), line1);
        // Held now are 22222, 33333 and the new 44444; 11111 has left the list because it is in
        // the file.
        EXPECT_EQ(log.PendingLines(), 3u);
        // Writing one held line does not end the fault. It lasts until the list is empty, which is
        // why the next append adds no second notice.
        EXPECT_TRUE(log.Faulted());
    }
    log.AppendDataLog(55555, 5);
    EXPECT_EQ(FileBytes(), line1 + LogLine(22222, 2) + LogLine(33333, 3) + LogLine(44444, 4) +
                               LogLine(55555, 5));
    EXPECT_EQ(Notices(), 1) << "still the same fault";
}

// The way out: the held lines go to ddd.dat, else to a rescue file, else to
// stderr; in every case whole, in order and once.
class HeldLinesOnExitTest : public DataLogTest {
  protected:
    // The rescue files in `folder`, by name.
    static std::vector<fs::path> RescueFiles(const fs::path& folder) {
        std::vector<fs::path> found;
        std::error_code ec;
        // With an error code the iterator of a missing folder, or of a path that is no folder, is
        // simply the end, so the result is an empty list and not an exception.
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            // rfind with position 0 can match at the start alone, which makes this a prefix test.
            if (e.path().filename().string().rfind("ddd-rescued-", 0) == 0) {
                found.push_back(e.path());
            }
        }
        // Directory order is unspecified; sorting keeps the result the same from run to run.
        std::sort(found.begin(), found.end());
        return found;
    }
    // The bytes that Hold's appends should produce. Both use the pair v and 100 * v and have to
    // stay in step; Held(1, 2) is the lines for 1, 100 and 2, 200.
    static std::string Held(int from, int to) {
        std::string bytes;
        for (int v = from; v <= to; ++v) bytes += LogLine(v, 100 * v);
        return bytes;
    }
    void Hold(CountedLog& log, int from, int to) {
        for (int v = from; v <= to; ++v) log.AppendDataLog(v, 100 * v);
    }

    fs::path appFolder = dir.Path();
    // Named but not created here: a rescue into this folder has to make it first.
    fs::path dataFolder = fs::path(dir.Path()) / "data" / "h8monitor";
};

// Runs one scenario per row: a line that lands, a block, four held lines, then the way out. The
// row says where the four lines must turn up, and the checks also make sure that they turn up
// nowhere else.
TEST_F(HeldLinesOnExitTest, WhereTheHeldLinesGo) {
    enum class Fault { UntilExit, ForGood, ForGoodNoAppFolder, Everywhere };
    const struct {
        const char* name;
        Fault fault;
        bool inAppFolder, inDataFolder, onStderr;
    } cases[] = {
        {"unblocked before the way out", Fault::UntilExit, false, false, false},
        {"blocked for good", Fault::ForGood, true, false, false},
        {"application folder takes no file", Fault::ForGoodNoAppFolder, false, true, false},
        {"no folder takes a file", Fault::Everywhere, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each row, so rescue files of one row cannot be counted in the
        // next. The fixture's path and folders are pointed at it before the log is built.
        test::TempDir caseDir;
        path = caseDir.File("ddd.dat");
        appFolder = caseDir.Path();
        dataFolder = fs::path(caseDir.Path()) / "data" / "h8monitor";
        std::vector<fs::path> folders{appFolder, dataFolder};
        if (c.fault == Fault::ForGoodNoAppFolder || c.fault == Fault::Everywhere) {
            // A plain file where a folder should be refuses every new file, also for root.
            test::WriteFileBytes(caseDir.File("not-a-folder"), "x");
            // Only the list given to the log changes. appFolder still names the case directory, so
            // the count further down also shows that no rescue file strayed there.
            folders[0] = fs::path(caseDir.File("not-a-folder")) / "app";
        }
        if (c.fault == Fault::Everywhere) folders[1] = fs::path(caseDir.File("not-a-folder"));

        test::WriteFileBytes(path, " 1 \t 2 \r\n");
        CountedLog log(path, began);
        // This line goes straight to the file. It must therefore be absent from a rescue file,
        // which is to contain the held lines alone.
        log.AppendDataLog(0, 0);
        BlockFile();
        Hold(log, 1, 4);
        ASSERT_EQ(log.PendingLines(), 4u);
        if (c.fault == Fault::UntilExit) UnblockFile();

        const auto outcome = log.WriteHeldLines(folders);
        const std::string said = DescribeHeldLines(outcome, path);
        // Holds even when no place took the lines: the log gives them up, and the outcome carries
        // them on into the report.
        EXPECT_EQ(log.PendingLines(), 0u);

        if (c.fault == Fault::UntilExit) {
            EXPECT_EQ(FileBytes(), " 1 \t 2 \r\n" + LogLine(0, 0) + Held(1, 4));
            EXPECT_EQ(outcome.appended, 4u);
            EXPECT_NE(said.find("4 lines"), std::string::npos) << said;
            EXPECT_NE(said.find(path), std::string::npos) << said;
        } else {
            EXPECT_TRUE(fs::is_directory(path)) << "the blocked log is left alone";
            EXPECT_EQ(outcome.appended, 0u);
        }
        const auto inApp = RescueFiles(appFolder);
        const auto inData = RescueFiles(dataFolder);
        ASSERT_EQ(inApp.size(), c.inAppFolder ? 1u : 0u);
        ASSERT_EQ(inData.size(), c.inDataFolder ? 1u : 0u);
        // In rows without a rescue file the chosen list is empty and the body does not run.
        for (const auto& f : c.inAppFolder ? inApp : inData) {
            EXPECT_EQ(test::ReadFileBytes(f), Held(1, 4)) << "only the held lines, in order";
            EXPECT_EQ(f.extension(), ".dat");
            EXPECT_EQ(outcome.rescueFile, f);
            EXPECT_NE(said.find(f.string()), std::string::npos) << said;
        }
        if (c.fault == Fault::ForGoodNoAppFolder) {
            EXPECT_NE(said.find("no rescue file in " + folders[0].string()), std::string::npos)
                << said;
        }
        if (c.onStderr) {
            EXPECT_EQ(outcome.unwrittenCount, 4u);
            // The four lines take 44 bytes, and the report must end in exactly those. For a
            // shorter report the start position would wrap round and substr would throw, which
            // fails the test as well.
            const std::string tail = said.substr(said.size() - Held(1, 4).size());
            EXPECT_EQ(tail, Held(1, 4)) << "the lines themselves end the report";
        } else {
            EXPECT_EQ(said.find(Held(1, 4)), std::string::npos);
        }

        // A second way out (END falls back on its own end) writes nothing more.
        const auto again = log.WriteHeldLines(folders);
        EXPECT_EQ(DescribeHeldLines(again, path), "");
        EXPECT_EQ(RescueFiles(appFolder).size() + RescueFiles(dataFolder).size(),
                  inApp.size() + inData.size());
        if (c.fault == Fault::UntilExit) {
            EXPECT_EQ(FileBytes(), " 1 \t 2 \r\n" + LogLine(0, 0) + Held(1, 4));
        }
    }
}

// A FIFO, a device or a socket in place of ddd.dat is a failure to write:
// the lines are held with the one notice, never waited for in open() nor
// swallowed, and land once the file is regular again, or at the way out in
// a rescue file, which is itself never anything but a new regular file.
class NotAFileLog : public HeldLinesOnExitTest,
                    public ::testing::WithParamInterface<test::NotAFileKind> {
  protected:
    void SetUp() override { ::alarm(30); }  // a wait ends the run, not hangs it
    // The alarm belongs to the whole process; left running, it would kill a later test.
    void TearDown() override { ::alarm(0); }
};

TEST_P(NotAFileLog, LinesAreHeldWithOneNoticeAndLandOnceTheFileIsRegular) {
    CountedLog log(path, began);
    log.AppendDataLog(0, 0);
    // Does by hand what BlockFile would do, because here the thing under test, not a directory,
    // takes the file's place. UnblockFile later writes these bytes back.
    saved = FileBytes();
    fs::remove(path);
    test::NotAFileInPlace thing(path, GetParam());
    ASSERT_TRUE(thing.Ok());
    Hold(log, 1, 3);
    EXPECT_EQ(Notices(), 1);
    EXPECT_TRUE(log.Faulted());
    EXPECT_EQ(log.PendingLines(), 3u);

    // Has to come before UnblockFile, which puts a regular file at the same path.
    thing.Remove();
    UnblockFile();
    log.AppendDataLog(4, 400);
    EXPECT_EQ(FileBytes(), LogLine(0, 0) + Held(1, 4));
    EXPECT_FALSE(log.Faulted());
    EXPECT_EQ(Notices(), 1);
}

TEST_P(NotAFileLog, OnTheWayOutTheHeldLinesGoToANewRegularRescueFile) {
    CountedLog log(path, began);
    test::NotAFileInPlace thing(path, GetParam());
    ASSERT_TRUE(thing.Ok());
    Hold(log, 1, 3);
    // The same kind under the names the rescue file would take first, for
    // this second and the next: they are passed over, never opened.
    std::vector<std::unique_ptr<test::NotAFileInPlace>> taken;
    // Read just before the way out. Taking the names of this second and the next keeps the test
    // valid if the clock ticks over in between.
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s <= 1; ++s) {
        // Must follow the log's own naming pattern to the letter; with any other name the log
        // would find its first choice free and the test would prove nothing.
        const std::string name =
            "ddd-rescued-" +
            now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + ".dat";
        taken.push_back(std::make_unique<test::NotAFileInPlace>(dir.File(name), GetParam()));
        ASSERT_TRUE(taken.back()->Ok());
    }

    const auto outcome = log.WriteHeldLines({appFolder, dataFolder});
    EXPECT_EQ(outcome.fileError, "not a regular file");
    EXPECT_EQ(outcome.rescued, 3u);
    ASSERT_FALSE(outcome.rescueFile.empty());
    // symlink_status looks at the entry itself, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(outcome.rescueFile)));
    EXPECT_EQ(test::ReadFileBytes(outcome.rescueFile.string()), Held(1, 3));
    const std::string said = DescribeHeldLines(outcome, path);
    EXPECT_NE(said.find("still cannot be written (not a regular file)"), std::string::npos) << said;
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path))) << "left as it was";
}

// The kind's name becomes part of the test name, so it has to be unique and made of characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileLog, ::testing::ValuesIn(test::kEveryNotAFileKind),
                         [](const auto& info) { return std::string(test::KindName(info.param)); });

TEST_F(HeldLinesOnExitTest, NothingHeldWritesAndSaysNothing) {
    CountedLog log(path, began);
    log.AppendDataLog(1, 2);
    const auto outcome = log.WriteHeldLines({appFolder, dataFolder});
    EXPECT_EQ(DescribeHeldLines(outcome, path), "");
    EXPECT_EQ(FileBytes(), LogLine(1, 2));
    EXPECT_TRUE(RescueFiles(appFolder).empty());
    EXPECT_FALSE(fs::exists(dataFolder)) << "no folder made for nothing";
}

TEST_F(HeldLinesOnExitTest, ALogThatTakesSomeLinesGetsTheFirstAndTheRescueFileTheRest) {
    // The cap below holds for each file separately. These 200 bytes use up most of it for ddd.dat,
    // while a new file has ample room under the same cap.
    const std::string earlier(200, 'x');
    test::WriteFileBytes(path, earlier);
    CountedLog log(path, began);
    BlockFile();
    Hold(log, 1, 5);
    UnblockFile();
    HeldLinesOutcome outcome;
    {
        // ddd.dat has room for two lines and part of a third; a new file for all five.
        const auto line = LogLine(1, 100).size();
        FileSizeLimit limit(earlier.size() + 2 * line + line / 2);
        ASSERT_TRUE(limit.Ok());
        outcome = log.WriteHeldLines({appFolder, dataFolder});
    }
    EXPECT_EQ(FileBytes(), earlier + Held(1, 2)) << "whole lines only";
    const auto rescued = RescueFiles(appFolder);
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(rescued[0]), Held(3, 5));
    EXPECT_EQ(outcome.appended, 2u);
    EXPECT_EQ(outcome.rescued, 3u);
}

TEST_F(HeldLinesOnExitTest, ARescueFileThatCannotBeWrittenWholeIsRemovedAndTheNextFolderTried) {
    CountedLog log(path, began);
    BlockFile();
    Hold(log, 10000, 10009);
    HeldLinesOutcome outcome;
    {
        // Both folders lie on the same "disk": a file stops at 20 bytes, less than ten lines.
        FileSizeLimit limit(20);
        ASSERT_TRUE(limit.Ok());
        outcome = log.WriteHeldLines({appFolder, dataFolder});
    }
    EXPECT_TRUE(RescueFiles(appFolder).empty()) << "no part of a rescue file may stay";
    EXPECT_TRUE(RescueFiles(dataFolder).empty());
    // One error per folder tried; all ten lines are then left in the outcome.
    EXPECT_EQ(outcome.rescueErrors.size(), 2u);
    EXPECT_EQ(outcome.unwritten, Held(10000, 10009));
}

TEST_F(HeldLinesOnExitTest, TwoWaysOutInOneSecondNeverShareARescueFile) {
    // Two monitors of one folder (one after the other), both rescued at once.
    CountedLog first(path, began);
    CountedLog second(path, began);
    BlockFile();
    Hold(first, 1, 2);
    Hold(second, 3, 4);
    const auto a = first.WriteHeldLines({appFolder});
    // Within the same second the first log's rescue file already has the name this one would pick,
    // so it must choose another and not overwrite or extend it.
    const auto b = second.WriteHeldLines({appFolder});
    ASSERT_EQ(RescueFiles(appFolder).size(), 2u);
    EXPECT_NE(a.rescueFile, b.rescueFile);
    EXPECT_EQ(test::ReadFileBytes(a.rescueFile), Held(1, 2));
    EXPECT_EQ(test::ReadFileBytes(b.rescueFile), Held(3, 4));
}

TEST_F(HeldLinesOnExitTest, LinesDroppedOverTheBoundAreReported) {
    // With a bound of 2 the log keeps 1 and 2, and drops 3, 4 and 5.
    CountedLog log(path, began, 2);
    BlockFile();
    Hold(log, 1, 5);
    const auto outcome = log.WriteHeldLines({appFolder});
    const auto rescued = RescueFiles(appFolder);
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(rescued[0]), Held(1, 2));
    // The dropped count travels with the outcome, so the loss is told even though the rescue
    // itself succeeded.
    EXPECT_EQ(outcome.dropped, 3u);
    EXPECT_NE(
        DescribeHeldLines(outcome, path).find("3 lines for ddd.dat arrived after the held maximum"),
        std::string::npos);
}

}  // namespace
}  // namespace h8::records
