/*
 * Checks the text the CSV record puts on disk, from single fields, times and numbers up to whole
 * files compared byte for byte. The file tests drive one record through a wrapper that sends
 * events by way of RecordSinks, with a clock the test sets by hand, so each expected row has a
 * known time. They then put something unwritable in the file's place and look at what is held,
 * what is dropped and what reaches the disk once writing works again. The last tests put two sinks
 * behind one RecordSinks and count how often the clock is read.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "records/CsvRecord.h"
#include "support/FileSizeLimit.h"
#include "support/NotAFile.h"
#include "support/Pty.h"
#include "support/RecordClocks.h"

namespace h8::records {
namespace {

using protocol::MonitorFrame;
using test::FakeRecordClock;
using test::TickingClock;

namespace fs = std::filesystem;

// Only a comma, a double quote, a CR or an LF brings on the quotes; blanks at the ends and
// non-ASCII text pass unchanged. A field that is one quote becomes four: the outer pair around the
// doubled inner one.
TEST(CsvFieldTest, QuotesOnlyWhatNeedsItAndDoublesInnerQuotes) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"", ""},
        {"frame", "frame"},
        {"12.5", "12.5"},
        {" leading and trailing ", " leading and trailing "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\r\nbreak", "\"line\r\nbreak\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"com1 /dev/ttyUSB0: 入出力エラー", "com1 /dev/ttyUSB0: 入出力エラー"},
        {"通信, 切断", "\"通信, 切断\""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// Four fields give three commas, so an empty last field shows as a comma right before the line
// end. A row without fields is still a line.
TEST(CsvRowTest, CommasBetweenFieldsAndCrLfAtTheEnd) {
    EXPECT_EQ(CsvRow({"a", "", "b,c", ""}), "a,,\"b,c\",\r\n");
    EXPECT_EQ(CsvRow({}), "\r\n");
}

// The offset is passed in here, so the zone of the machine running the test plays no part. A
// negative offset has one sign for hours and minutes together: -(10800 + 1800) seconds is -03:30.
TEST(IsoTimeTextTest, MillisecondsAndTheOffsetTheTimeCarries) {
    const QDate date(2026, 12, 22);
    const struct {
        QTime time;
        int offsetSeconds;
        const char* text;
    } cases[] = {
        {QTime(8, 3, 31, 45), 9 * 3600, "2026-12-22T08:03:31.045+09:00"},
        {QTime(0, 0, 0, 0), 0, "2026-12-22T00:00:00.000+00:00"},
        {QTime(23, 59, 59, 999), -(3 * 3600 + 1800), "2026-12-22T23:59:59.999-03:30"},
        {QTime(12, 0, 0, 7), 5 * 3600 + 2700, "2026-12-22T12:00:00.007+05:45"},
        {QTime(1, 2, 3, 400), -12 * 3600, "2026-12-22T01:02:03.400-12:00"},
        {QTime(1, 2, 3, 400), 14 * 3600, "2026-12-22T01:02:03.400+14:00"},
    };
    for (const auto& c : cases) {
        // The moment is built in a zone of the same fixed offset, so the text must give back the
        // very clock time of the case.
        const QDateTime t(date, c.time, QTimeZone(c.offsetSeconds));
        EXPECT_EQ(platform::IsoLocalTime(t.toMSecsSinceEpoch(), c.offsetSeconds), c.text);
    }
}

// The local time of the machine, under zones set the way a user's TZ does
// (POSIX rules, so no zone database is needed), across a change to summer time.
class LocalZone {
  public:
    // The old value is copied into a string before setenv, since the pointer from getenv may not
    // survive the change. tzset makes the C library take up the new rule.
    explicit LocalZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        had_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // An unset TZ has to be unset again, not set to an empty text: empty means UTC to the C
    // library, while unset means the system's own zone. Later tests in the same process depend on
    // this.
    ~LocalZone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::string old_;
    // Tells a TZ that was not set from one that was set but empty; old_ is empty in both cases.
    bool had_ = false;
};

// POSIX rules count offsets westward, so JST-9 is +09:00. One millisecond before the change the
// text ends in +01:00, and at the change the clock jumps from 01:59:59.999 to 03:00. The NST zone
// is already on summer time, 2:30 behind UTC, so 01:00 UTC falls on the evening before.
TEST(IsoTimeTextTest, LocalTimeCarriesTheZoneInForceAtThatMoment) {
    // 2026-03-29 01:00 UTC: central Europe moves from +01:00 to +02:00.
    const qint64 change =
        QDateTime(QDate(2026, 3, 29), QTime(1, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const struct {
        const char* tz;
        qint64 msSinceChange;
        const char* text;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", -1, "2026-03-29T01:59:59.999+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0, "2026-03-29T03:00:00.000+02:00"},
        {"JST-9", 0, "2026-03-29T10:00:00.000+09:00"},
        {"UTC0", 250, "2026-03-29T01:00:00.250+00:00"},
        {"NST3:30NDT,M3.2.0,M11.1.0", 0, "2026-03-28T22:30:00.000-02:30"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the former zone is back before the next case sets its
        // own.
        LocalZone zone(c.tz);
        EXPECT_EQ(platform::IsoLocalTime(platform::LocalTimeAt(change + c.msSinceChange)), c.text)
            << c.tz;
    }
}

// Seconds are not folded into minutes or days: 86400001 ms, a day and one millisecond, stays
// 86400.001. The sign stands before the whole number.
TEST(SecondsTextTest, ThreeDecimals) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {{0, "0.000"},     {7, "0.007"},      {999, "0.999"},
                 {1000, "1.000"},  {12345, "12.345"}, {86400001, "86400.001"},
                 {-1500, "-1.500"}};
    for (const auto& c : cases) EXPECT_EQ(SecondsText(c.ms), c.text) << c.ms;
}

// -0 (a set temperature typed as -0) is the number 0 and written as 0.
TEST(CsvNumberTest, ShortestTextThatReadsBackWithAPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{200, "200"},   {0.008, "0.008"}, {0.00001, "1e-05"},
                 {0, "0"},       {-5, "-5"},       {12.25, "12.25"},
                 {-0.5, "-0.5"}, {-0.0, "0"},      {214.7483647, "214.7483647"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CsvNumber(c.value), c.text);
        // Reading the text back must give the same double, so a shortened text may not lose
        // digits. The -0.0 case passes too, because -0.0 and 0 compare equal.
        EXPECT_EQ(std::strtod(CsvNumber(c.value).c_str(), nullptr), c.value);
    }
}

protocol::MonitorFrame Frame(std::int32_t v1, std::int32_t v2) {
    protocol::MonitorFrame f;
    f.value1 = v1;
    f.value2 = v2;
    return f;
}

// The record as the program drives it: every event through RecordSinks,
// which stamps it with the clock; the run's first row stamped directly.
class ClockedRecord {
  public:
    // The monotonic reading taken here is the zero of the seconds column, so the clock must be at
    // the run's start when the record is made.
    ClockedRecord(const std::string& path, RecordClock& clock, CsvRecord::Diagnostic diagnostic,
                  std::size_t maxPending)
        : clock_(clock),
          record_(path, clock.MonotonicMs(), std::move(diagnostic), maxPending),
          sinks_(clock) {
        // From here on the sinks reach record_ in place, and File() and Faulted() show what those
        // events did to it. Moving the object would break that tie, which is why the fixture holds
        // it by pointer.
        sinks_.Add(record_);
    }
    void OnRunStart(const std::string& port) { record_.OnRunStart(clock_.Stamp(), port); }
    void OnFrame(const MonitorFrame& frame) { sinks_.OnFrame(frame); }
    void OnParamsSent(const SentParams& params) { sinks_.OnParamsSent(params); }
    void OnParamsShort(const SentParams& params, std::int32_t written) {
        sinks_.OnParamsShort(params, written);
    }
    void OnPortLost(const std::string& port, const std::string& reason) {
        sinks_.OnPortLost(port, reason);
    }
    void OnPortBack(const std::string& port) { sinks_.OnPortBack(port); }
    HeldLinesOutcome WriteHeldLines(const std::vector<std::filesystem::path>& folders) {
        return record_.WriteHeldLines(folders);
    }
    const HeldLineFile& File() const { return record_.File(); }
    bool Faulted() const { return record_.Faulted(); }

  private:
    RecordClock& clock_;
    // Declared before sinks_, so it is built before being added and outlives the sinks that call
    // it.
    CsvRecord record_;
    RecordSinks sinks_;
};

class CsvRecordTest : public ::testing::Test {
  protected:
    std::string FileBytes() const { return test::ReadFileBytes(path); }
    // A directory in the file's place makes every open fail, also for root.
    void BlockFile() {
        // Keeps the bytes first, since the file is removed to make way for the directory. A file
        // that did not exist yet is remembered as empty.
        saved = fs::exists(path) ? FileBytes() : std::string();
        fs::remove(path);
        ASSERT_TRUE(fs::create_directory(path));
    }
    void UnblockFile() {
        fs::remove(path);
        // Without saved bytes no file is put back, so the record finds none and has to begin a new
        // one with the header.
        if (!saved.empty()) test::WriteFileBytes(path, saved);
    }
    // The callback writes into the fixture's diagnostics, so the record must not outlive the
    // fixture. The bound of 1000 is far above what the tests hold; the test of the bound passes
    // its own.
    std::unique_ptr<ClockedRecord> MakeRecord(std::size_t maxPending = 1000) {
        return std::make_unique<ClockedRecord>(
            path, clock, [this](const std::string& line) { diagnostics.push_back(line); },
            maxPending);
    }

    // Must stay ahead of path, whose initializer asks it for the file's place.
    test::TempDir dir;
    std::string path = dir.File(kCsvFileName);
    std::string saved;
    FakeRecordClock clock;
    std::vector<std::string> diagnostics;
};

TEST_F(CsvRecordTest, EveryKindOfRowUnderOneHeader) {
    auto record = MakeRecord();
    record->OnRunStart("com1 /dev/ttyUSB0");
    clock.ms = 1045;
    record->OnFrame(Frame(1234, 567));
    clock.ms = 2000;
    SentParams sent;
    sent.values = {200, 0.008, 0.00001, 0};
    record->OnParamsSent(sent);
    clock.ms = 2250;
    record->OnParamsShort(sent, 0);
    clock.ms = 3500;
    record->OnPortLost("com1 /dev/ttyUSB0", "Input/output error, hang-up");
    clock.ms = 61002;
    record->OnPortBack("com1 /dev/ttyUSB0");
    record->OnFrame(Frame(0, 65535));

    // Ten columns in every row: time, seconds, kind, two frame values, four parameters and a last
    // one for detail. The detail is the port, the port with its reason, or for set_short the count
    // written, here 0. The comma in the reason is what puts quotes around that field.
    EXPECT_EQ(FileBytes(),
              std::string(kCsvHeader) +
                  "2026-12-22T09:00:00.000+09:00,0.000,start,,,,,,,com1 /dev/ttyUSB0\r\n"
                  "2026-12-22T09:00:01.045+09:00,1.045,frame,1234,567,,,,,\r\n"
                  "2026-12-22T09:00:02.000+09:00,2.000,set,,,200,0.008,1e-05,0,\r\n"
                  "2026-12-22T09:00:02.250+09:00,2.250,set_short,,,200,0.008,1e-05,0,0\r\n"
                  "2026-12-22T09:00:03.500+09:00,3.500,port_lost,,,,,,,"
                  "\"com1 /dev/ttyUSB0: Input/output error, hang-up\"\r\n"
                  "2026-12-22T09:01:01.002+09:00,61.002,port_back,,,,,,,com1 /dev/ttyUSB0\r\n"
                  "2026-12-22T09:01:01.002+09:00,61.002,frame,0,65535,,,,,\r\n");
    EXPECT_TRUE(diagnostics.empty());
}

// The header belongs to the file, not to the run: a file that already has content gets only the
// new row, and its earlier bytes stay as they were.
TEST_F(CsvRecordTest, AnEarlierRunsFileGetsNoSecondHeader) {
    const std::string earlier =
        std::string(kCsvHeader) + "2026-12-21T09:00:00.000+09:00,0.000,start,,,,,,,com1\r\n";
    test::WriteFileBytes(path, earlier);
    auto record = MakeRecord();
    record->OnFrame(Frame(1, 2));
    EXPECT_EQ(FileBytes(), earlier + "2026-12-22T09:00:00.000+09:00,0.000,frame,1,2,,,,,\r\n");
}

TEST_F(CsvRecordTest, RowsWaitWhileTheFileFailsAndFollowTheHeaderInOrder) {
    auto record = MakeRecord();
    // Blocked before the first row, so the header has not been written either. It must come out
    // once, ahead of the held rows, and it is not counted among the three pending lines.
    BlockFile();
    for (int v = 1; v <= 3; ++v) {
        clock.ms = v * 1000;
        record->OnFrame(Frame(v, v));
    }
    EXPECT_TRUE(record->Faulted());
    EXPECT_EQ(record->File().PendingLines(), 3u);
    ASSERT_EQ(diagnostics.size(), 1u) << "one line per fault";
    EXPECT_NE(diagnostics[0].find("ddd.csv: cannot be written"), std::string::npos)
        << diagnostics[0];

    UnblockFile();
    clock.ms = 4000;
    // The next event is what brings the retry: rows 1 to 3 go out ahead of row 4, each with the
    // time of its own event and not that of the late write.
    record->OnFrame(Frame(4, 4));
    EXPECT_EQ(FileBytes(), std::string(kCsvHeader) +
                               "2026-12-22T09:00:01.000+09:00,1.000,frame,1,1,,,,,\r\n"
                               "2026-12-22T09:00:02.000+09:00,2.000,frame,2,2,,,,,\r\n"
                               "2026-12-22T09:00:03.000+09:00,3.000,frame,3,3,,,,,\r\n"
                               "2026-12-22T09:00:04.000+09:00,4.000,frame,4,4,,,,,\r\n");
    EXPECT_FALSE(record->Faulted());
    // A fault gives two lines in all, one when it begins and one when writing works again.
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_NE(diagnostics[1].find("written again"), std::string::npos) << diagnostics[1];
}

// A FIFO, a device or a socket in the file's place is a fault of the file
// like any other: the rows wait, one line says why, and once a regular
// file is back they follow the header in order.  Opened plainly, the FIFO
// would hold the window thread in open() and the device swallow the rows.
class NotAFileRecord : public CsvRecordTest,
                       public ::testing::WithParamInterface<test::NotAFileKind> {
  protected:
    void SetUp() override { ::alarm(30); }  // a wait ends the run, not hangs it
    void TearDown() override { ::alarm(0); }
};

TEST_P(NotAFileRecord, RowsWaitAndFollowTheHeaderOnceTheFileIsRegular) {
    auto record = MakeRecord();
    test::NotAFileInPlace thing(path, GetParam());
    ASSERT_TRUE(thing.Ok());
    for (int v = 1; v <= 3; ++v) {
        clock.ms = v * 1000;
        record->OnFrame(Frame(v, v));
    }
    EXPECT_TRUE(record->Faulted());
    EXPECT_EQ(record->File().PendingLines(), 3u);
    ASSERT_EQ(diagnostics.size(), 1u) << "one line per fault";
    EXPECT_NE(diagnostics[0].find("ddd.csv: cannot be written (not a regular file)"),
              std::string::npos)
        << diagnostics[0];

    // Clears the path without putting a file there, so the next row has to create a regular one,
    // header included.
    thing.Remove();
    clock.ms = 4000;
    record->OnFrame(Frame(4, 4));
    EXPECT_EQ(FileBytes(), std::string(kCsvHeader) +
                               "2026-12-22T09:00:01.000+09:00,1.000,frame,1,1,,,,,\r\n"
                               "2026-12-22T09:00:02.000+09:00,2.000,frame,2,2,,,,,\r\n"
                               "2026-12-22T09:00:03.000+09:00,3.000,frame,3,3,,,,,\r\n"
                               "2026-12-22T09:00:04.000+09:00,4.000,frame,4,4,,,,,\r\n");
    EXPECT_FALSE(record->Faulted());
}

// The name function must give each kind a different name of letters, digits or underscores, as
// GoogleTest demands of parameter names.
INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileRecord, ::testing::ValuesIn(test::kEveryNotAFileKind),
                         [](const auto& info) { return std::string(test::KindName(info.param)); });

TEST_F(CsvRecordTest, AWriteCutShortLeavesOnlyWholeRows) {
    auto record = MakeRecord();
    record->OnRunStart("com1");
    const std::string before = FileBytes();
    {
        // Room for half a row: the row must not stay in part.
        test::FileSizeLimit limit(before.size() + 20);
        ASSERT_TRUE(limit.Ok());
        record->OnFrame(Frame(1234, 567));
        // This row waits behind the first one, so the order holds once there is room again.
        record->OnFrame(Frame(1, 2));
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(record->File().PendingLines(), 2u);
    }
    EXPECT_EQ(diagnostics.size(), 1u);
    // The limit ended with the block above, so the file takes both rows itself. With no rescue
    // folder given, they have nowhere else to go.
    const HeldLinesOutcome outcome = record->WriteHeldLines({});
    EXPECT_EQ(outcome.appended, 2u);
    EXPECT_EQ(outcome.rescued, 0u);
    EXPECT_EQ(FileBytes(), before +
                               "2026-12-22T09:00:00.000+09:00,0.000,frame,1234,567,,,,,\r\n"
                               "2026-12-22T09:00:00.000+09:00,0.000,frame,1,2,,,,,\r\n");
}

// The directory still stands in the file's place, so the last attempt fails and the rows go to the
// folder given. The rescue file carries its own header and can be read alone, and rows written
// there no longer count as pending.
TEST_F(CsvRecordTest, RowsTheFileStillRefusesOnTheWayOutGoToARescueFileWithTheHeader) {
    auto record = MakeRecord();
    BlockFile();
    record->OnFrame(Frame(1, 1));
    record->OnFrame(Frame(2, 2));
    const std::string rescueDir = dir.File("rescue");
    const HeldLinesOutcome outcome = record->WriteHeldLines({rescueDir});
    EXPECT_EQ(outcome.rescued, 2u);
    ASSERT_FALSE(outcome.rescueFile.empty());
    EXPECT_EQ(outcome.rescueFile.parent_path(), fs::path(rescueDir));
    EXPECT_EQ(outcome.rescueFile.extension(), ".csv");
    EXPECT_EQ(test::ReadFileBytes(outcome.rescueFile.string()),
              std::string(kCsvHeader) +
                  "2026-12-22T09:00:00.000+09:00,0.000,frame,1,1,,,,,\r\n"
                  "2026-12-22T09:00:00.000+09:00,0.000,frame,2,2,,,,,\r\n");
    EXPECT_EQ(record->File().PendingLines(), 0u);
}

// When the bound is reached the oldest rows are kept and the newcomers are lost: with room for 2,
// rows 1 and 2 stay and 3 to 5 are only counted. Row 6 arrives while the queue is full but the
// file works again, so it is written too.
TEST_F(CsvRecordTest, BeyondTheBoundRowsAreCountedAndTheLossIsSaid) {
    auto record = MakeRecord(2);
    BlockFile();
    for (int v = 1; v <= 5; ++v) record->OnFrame(Frame(v, v));
    EXPECT_EQ(record->File().PendingLines(), 2u);
    EXPECT_EQ(record->File().DroppedLines(), 3u);
    UnblockFile();
    record->OnFrame(Frame(6, 6));
    const std::string bytes = FileBytes();
    // Commas on both sides make the pattern match whole fields, so no other row can be taken for
    // this one.
    EXPECT_NE(bytes.find(",frame,1,1,"), std::string::npos);
    EXPECT_NE(bytes.find(",frame,2,2,"), std::string::npos);
    EXPECT_EQ(bytes.find(",frame,3,3,"), std::string::npos);
    EXPECT_NE(bytes.find(",frame,6,6,"), std::string::npos);
    ASSERT_EQ(diagnostics.size(), 2u);
    // The count of lost rows is said in the line that reports the recovery, so there are two lines
    // and not three.
    EXPECT_NE(diagnostics[1].find("3 rows beyond the holding bound were lost"), std::string::npos)
        << diagnostics[1];
}

// The time each event reached a sink with, as the broker's message carries it.
class TimeOfEvents final : public StampedRecordSink {
  public:
    void OnFrame(const RecordStamp& at, const MonitorFrame&) override { Take(at); }
    void OnParamsSent(const RecordStamp& at, const SentParams&) override { Take(at); }
    void OnParamsShort(const RecordStamp& at, const SentParams&, std::int32_t) override {
        Take(at);
    }
    void OnPortLost(const RecordStamp& at, const std::string&, const std::string&) override {
        Take(at);
    }
    void OnPortBack(const RecordStamp& at, const std::string&) override { Take(at); }
    std::vector<std::string> times;

  private:
    // Formats the wall time carried by the stamp and never asks a clock, so a difference from the
    // file would mean that the sinks got different stamps.
    void Take(const RecordStamp& at) { times.push_back(platform::IsoLocalTime(at.wall)); }
};

TEST(RecordSinksTest, EveryEventIsStampedOnceAndEverySinkGetsThatStamp) {
    test::TempDir dir;
    const std::string path = dir.File(kCsvFileName);
    TickingClock clock;
    CsvRecord record(path, clock.MonotonicMs(), [](const std::string&) {});
    TimeOfEvents broker;
    RecordSinks sinks(clock);
    sinks.Add(record);
    sinks.Add(broker);

    SentParams sent;
    sinks.OnFrame(Frame(1, 2));
    sinks.OnParamsSent(sent);
    sinks.OnParamsShort(sent, 3);
    sinks.OnPortLost("com1", "gone");
    sinks.OnPortBack("com1");
    // Five events give five reads although two sinks took each one; a stamp made per sink would
    // give ten. The monotonic reading passed to the record's constructor is not counted.
    EXPECT_EQ(clock.reads, 5);

    // Each row of ddd.csv begins with the time the other sink was given.
    const std::string bytes = test::ReadFileBytes(path);
    std::vector<std::string> rowTimes;
    // Starts after the header's line end and takes the text up to the first comma of each row. The
    // loop stops when the last CR LF brings it exactly to the end, so the file must end with a
    // whole row.
    for (std::size_t at = bytes.find("\r\n") + 2; at < bytes.size();
         at = bytes.find("\r\n", at) + 2) {
        rowTimes.push_back(bytes.substr(at, bytes.find(',', at) - at));
    }
    ASSERT_EQ(broker.times.size(), 5u);
    EXPECT_EQ(rowTimes, broker.times);
    EXPECT_EQ(broker.times.front(), "2026-12-22T16:03:49.001+09:00");
}

// An event that nobody takes needs no time, so RecordSinks must look for a sink before it makes
// the stamp.
TEST(RecordSinksTest, WithoutASinkTheClockIsNotRead) {
    TickingClock clock;
    RecordSinks sinks(clock);
    sinks.OnFrame(Frame(1, 2));
    sinks.OnPortBack("com1");
    EXPECT_EQ(clock.reads, 0);
}

}  // namespace
}  // namespace h8::records
