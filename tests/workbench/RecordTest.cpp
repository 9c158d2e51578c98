/*
 * Puts record files into a temporary directory, as bytes built here or through the CsvRecord
 * writer, and checks what RecordReader makes of them. ReadAll fills a Record from the start of the
 * file, and ReadMore on the same reader then adds what was appended, so a following test keeps one
 * reader and one Record together. The helpers at the top build single rows, the RecordFiles
 * fixture owns the directory, and Following starts from a file whose one frame has been read. The
 * last test calls SniffFormat on text alone, without a file.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/LocalTime.h"
#include "records/CsvRecord.h"
#include "records/DataLog.h"
#include "support/Pty.h"
#include "workbench/Record.h"
#include "workbench/StepResponse.h"

namespace h8::workbench {
namespace {

// The time as the record writes it, in the offset the QDateTime carries.
std::string IsoText(const QDateTime& t) {
    return platform::IsoLocalTime(t.toMSecsSinceEpoch(), t.offsetFromUtc());
}

namespace fs = std::filesystem;
using records::CsvRow;
using records::kCsvHeader;

// Rows as the monitor writes them (its own writer), at 2026-12-22 08:00 +09:00
// plus `ms`.
const QDateTime kBase(QDate(2026, 12, 22), QTime(8, 0), QTimeZone(9 * 3600));
// The row builders take ms relative to this instant, so a row built with 250 is expected back at
// BaseMs() + 250.
std::int64_t BaseMs() {
    return kBase.toMSecsSinceEpoch();
}
std::string Time(std::int64_t ms) {
    return IsoText(kBase.addMSecs(ms));
}
// The ten fields stand in the order of kCsvHeader: time, seconds, event, the two values, four
// settings and the detail. The same ms gives both the time and the seconds column.
std::string Frame(std::int64_t ms, int v1, int v2) {
    return CsvRow({Time(ms), records::SecondsText(ms), "frame", std::to_string(v1),
                   std::to_string(v2), "", "", "", "", ""});
}
// The settings are text and not numbers, so that a case can leave one empty or write a malformed
// one such as "9o".
std::string Set(std::int64_t ms, const char* t, const char* p, const char* i, const char* d) {
    return CsvRow({Time(ms), records::SecondsText(ms), "set", "", "", t, p, i, d, ""});
}
// The detail may hold commas, quotes and line breaks; the tests rely on CsvRow to quote it so that
// it stays one field.
std::string Event(std::int64_t ms, const char* name, const std::string& detail) {
    return CsvRow({Time(ms), records::SecondsText(ms), name, "", "", "", "", "", "", detail});
}

// Binary mode keeps CR LF as given on platforms that translate line ends. The stream closes on
// return, so the bytes are in the file before the caller's next read.
void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// One file content and what ReadAll must make of it. For a status other than Ok the test looks at
// the status, the message and the empty record, and leaves the other expectations alone.
struct ParseCase {
    const char* name;
    std::string bytes;
    ReadStatus status;
    std::vector<std::pair<int, int>> frames;  // value1, value2
    std::vector<EventKind> events;
    std::uint64_t badRows = 0, firstBadLine = 0;
    // Bytes after the last finished row. They count as waiting, not as a bad row.
    std::uint64_t unfinished = 0;
    RecordFormat format = RecordFormat::Csv;
};

// The contents are built from the row helpers and then damaged where a case needs it. A replace on
// a row swaps the five characters of a pair such as ",3,3," for a broken one and leaves the other
// fields alone, so the row is refused for that one value.
std::vector<ParseCase> ParseCases() {
    const std::string h = kCsvHeader;
    std::string lfOnly = h + Frame(0, 1, 2) + Frame(250, 3, 4);
    // Erases the CR and keeps the LF. The search starts over after each erase and the loop ends
    // when no pair is left.
    for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
    // The CR LF here lies inside an open quote and so does not end the row. The whole text from
    // its first byte is therefore expected as unfinished, not just the part after the line break.
    const std::string open = Time(1) + ",0,port_lost,,,,,,,\"reason\r\nstill";
    return {
        {"frames",
         h + Frame(0, 100, 700) + Frame(250, -5, 0),
         ReadStatus::Ok,
         {{100, 700}, {-5, 0}},
         {}},
        {"lf line ends", lfOnly, ReadStatus::Ok, {{1, 2}, {3, 4}}, {}},
        {"all event kinds",
         h + Event(0, "start", "/dev/ttyS0") + Frame(250, 1, 1) + Set(300, "90", "2", "0.5", "0") +
             Event(400, "port_lost", "/dev/ttyS0: 入出力エラー") + Event(500, "port_back", "x") +
             Event(600, "set_short", "") + Frame(700, 2, 2),
         ReadStatus::Ok,
         {{1, 1}, {2, 2}},
         {EventKind::Start, EventKind::Set, EventKind::PortLost, EventKind::PortBack,
          EventKind::Other}},
        {"columns reordered, unknown ones ignored",
         "note,value2,event,time,value1,extra\r\n\"a, \"\"b\"\"\",7,frame," + Time(0) +
             ",8,\r\nx,9,frame," + Time(250) + ",10,\"multi\r\nline\"\r\n",
         ReadStatus::Ok,
         {{8, 7}, {10, 9}},
         {}},
        {"bad rows counted, the rest read",
         h + Frame(0, 1, 1) + "garbage\r\n" +  // line 3: one field
             Frame(250, 2, 2) + "2026-13-22T08:00:00.000+09:00,0,frame,1,1,,,,,\r\n" +  // 5
             Frame(500, 3, 3).replace(Frame(500, 3, 3).find(",3,3,"), 5, ",x,3,") +     // 6
             CsvRow({Time(600), "0", "", "", "", "", "", "", "", ""}) +  // 7: no event
             Set(700, "9o", "1", "1", "1") +                             // 8: a bad number
             "a,\"b\"c,frame,1,1,,,,,\r\n" +                             // 9: quote misplaced
             Frame(800, 4, 4),
         ReadStatus::Ok,
         {{1, 1}, {2, 2}, {4, 4}},
         {},
         6,
         3},
        {"a quoted field over several lines counts its lines",
         h + Event(0, "port_lost", "a\r\nb\r\nc") + "broken\r\n" + Frame(1, 1, 1),
         ReadStatus::Ok,
         {{1, 1}},
         {EventKind::PortLost},
         1,
         5},
        {"frames out of range",
         h + Frame(0, 1, 1) +
             Frame(1, 1, 1).replace(Frame(1, 1, 1).find(",1,1,"), 5, ",2147483648,1,"),
         ReadStatus::Ok,
         {{1, 1}},
         {},
         1,
         3},
        {"the last row still being written waits",
         h + Frame(0, 1, 1) + "2026-12-22T08:00",
         ReadStatus::Ok,
         {{1, 1}},
         {},
         0,
         0,
         16},
        {"a quote still open at the end waits",
         h + Frame(0, 1, 1) + open,
         ReadStatus::Ok,
         {{1, 1}},
         {},
         0,
         0,
         open.size()},
        // Longer than the parse's 1 MB blocks: the rows after it are read all the same.
        {"a line of megabytes is one bad row",
         h + Frame(0, 1, 1) + std::string(3 << 20, 'x') + "\r\n" + Frame(250, 2, 2),
         ReadStatus::Ok,
         {{1, 1}, {2, 2}},
         {},
         1,
         3},
        {"ddd.dat: a line of megabytes is one bad row",
         records::LogLine(1, 2) + std::string(3 << 20, ' ') + "x\r\n" + records::LogLine(3, 4),
         ReadStatus::Ok,
         {{1, 2}, {3, 4}},
         {},
         1,
         2,
         0,
         RecordFormat::Dat},
        {"megabytes without a line end wait",
         h + Frame(0, 1, 1) + std::string(3 << 20, '\0'),
         ReadStatus::Ok,
         {{1, 1}},
         {},
         0,
         0,
         3 << 20},
        {"header only", h, ReadStatus::Ok, {}, {}},
        {"empty", "", ReadStatus::Ok, {}, {}},
        {"a byte-order mark before the header",
         "\xEF\xBB\xBF" + h + Frame(0, 5, 6),
         ReadStatus::Ok,
         {{5, 6}},
         {}},
        {"blank lines are no rows",
         h + "\r\n" + Frame(0, 1, 1) + "\r\n",
         ReadStatus::Ok,
         {{1, 1}},
         {}},
        {"a required column missing",
         "time,seconds,event,value1\r\n",
         ReadStatus::NotARecord,
         {},
         {}},
        {"text that is no record", "Hello, world\nsecond line\n", ReadStatus::NotARecord, {}, {}},
        {"binary",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         ReadStatus::NotARecord,
         {},
         {}},
        {"ddd.dat lines",
         records::LogLine(1234, 567) + records::LogLine(-12, 0) + "7\t8\n",
         ReadStatus::Ok,
         {{1234, 567}, {-12, 0}, {7, 8}},
         {},
         0,
         0,
         0,
         RecordFormat::Dat},
        {"ddd.dat with a bad line and a line being written",
         records::LogLine(1, 2) + " 3 \t x \r\n" + records::LogLine(4, 5) + " 6 \t",
         ReadStatus::Ok,
         {{1, 2}, {4, 5}},
         {},
         1,
         2,
         4,
         RecordFormat::Dat},
    };
}

// Gives each test a fresh temporary directory, so files of the same name in different tests do not
// meet.
class RecordFiles : public ::testing::Test {
  protected:
    // Returns the full path, ready for a RecordReader. A test that calls it again with the same
    // name gets the same path with new contents, which the loop over the parse cases relies on.
    std::string Write(const std::string& bytes, const char* name = "ddd.csv") {
        const std::string path = dir_.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    test::TempDir dir_;
};

TEST_F(RecordFiles, ParseCases) {
    for (const auto& c : ParseCases()) {
        SCOPED_TRACE(c.name);
        // A new reader and a new Record for each case: both carry state from read to read, and
        // counts of one case would otherwise show in the next.
        RecordReader reader(Write(c.bytes));
        Record record;
        const auto outcome = reader.ReadAll(record);
        ASSERT_EQ(outcome.status, c.status) << outcome.message;
        // A refused file must say why and must leave no frames behind. When a column is missing,
        // the message has to name it.
        if (c.status != ReadStatus::Ok) {
            EXPECT_NE(outcome.message, "");
            EXPECT_EQ(record.FrameCount(), 0u);
            if (std::string(c.name) == "a required column missing") {
                EXPECT_NE(outcome.message.find("value2"), std::string::npos) << outcome.message;
            }
            continue;
        }
        EXPECT_EQ(record.format, c.format);
        // Both sizes are asserted before the loop, since value1, value2 and frameTimeMs are
        // parallel arrays read with one index.
        ASSERT_EQ(record.FrameCount(), c.frames.size());
        ASSERT_EQ(record.frameTimeMs.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(record.value1[i], c.frames[i].first) << i;
            EXPECT_EQ(record.value2[i], c.frames[i].second) << i;
        }
        ASSERT_EQ(record.events.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(record.events[i].kind, c.events[i]);
        EXPECT_EQ(record.badRows, c.badRows);
        EXPECT_EQ(record.firstBadLine, c.firstBadLine);
        // On a first read the new frames are all the frames there are.
        EXPECT_EQ(outcome.newFrames, c.frames.size());
        EXPECT_EQ(outcome.unfinishedBytes, c.unfinished);
    }
}

// The rows the monitor writes for a step test, as it writes them, read back
// whole: the test's events by kind and the source of each 設定.
TEST_F(RecordFiles, AStepTestsRowsReadBackWithTheirSources) {
    const std::string path = dir_.File("ddd.csv");
    {
        records::CsvRecord csv(path, 0, [](const std::string&) {});
        // One stamp serves all the rows, so their times are equal. Order in the record must then
        // come from the order in the file, not from the time.
        records::RecordStamp at{platform::LocalTimeNow(), 0};
        csv.OnRunStart(at, "com1 /dev/pts/3");
        csv.OnFrame(at, {});
        csv.OnTestEvent(at, records::TestEvent::Start, "step +10 from 100, until settled");
        // The first member stays at its default; the four settings and the source are what the
        // checks below look at.
        records::SentParams step{{}, {110, 0.01, 0.001, 0}, "step_test"};
        csv.OnTestEvent(at, records::TestEvent::Step, "step 1 to 110");
        csv.OnParamsSent(at, step);
        csv.OnTestEvent(at, records::TestEvent::Abort, "frames stopped, 5 s");
        csv.OnParamsSent(at, {{}, {100, 0.01, 0.001, 0}, "restore"});
        // An empty source is written as an empty detail, which is how this set row differs from
        // the "restore" row with the same settings.
        csv.OnParamsSent(at, {{}, {100, 0.01, 0.001, 0}, ""});
        csv.OnTestEvent(at, records::TestEvent::End, "done");
    }
    RecordReader reader(path);
    Record record;
    ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
    EXPECT_EQ(record.badRows, 0u);
    EXPECT_EQ(record.FrameCount(), 1u);
    // The events in the order of the calls above. The one frame is absent because frames are kept
    // apart from events.
    const std::vector<std::pair<EventKind, std::string>> expected = {
        {EventKind::Start, "com1 /dev/pts/3"},
        {EventKind::TestStart, "step +10 from 100, until settled"},
        {EventKind::TestStep, "step 1 to 110"},
        {EventKind::Set, "step_test"},
        {EventKind::TestAbort, "frames stopped, 5 s"},
        {EventKind::Set, "restore"},
        {EventKind::Set, ""},
        {EventKind::TestEnd, "done"}};
    ASSERT_EQ(record.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record.events[i].kind, expected[i].first) << i;
        EXPECT_EQ(record.events[i].detail, expected[i].second) << i;
    }
    // Events 3 and 5 are the step's set row and the restore row, so each set keeps its own
    // temperature: 110, then 100.
    EXPECT_EQ(record.events[3].setTemperature, 110);
    EXPECT_EQ(record.events[5].setTemperature, 100);
}

TEST_F(RecordFiles, FieldsReadAsWrittenTimesInUtcAndTheRunsSplitAtStartRows) {
    // Holds the characters that force quoting, a comma, quotes and a line break, together with
    // text outside ASCII, so an exact match proves the unquoting.
    const std::string detail = "COM3: \"切断\", 再接続\r\n待ち";
    RecordReader reader(
        Write(std::string(kCsvHeader) + Frame(0, 1, 1) + Event(1000, "start", "/dev/ttyUSB0") +
              Frame(1250, 2, 2) + Set(1300, "90.5", "2", "", "1e-05") +
              Event(1400, "port_lost", detail) + Event(1500, "set_short", "x") +
              Event(2000, "start", "COM3") + Frame(2250, 3, 3) + Frame(2500, 4, 4)));
    Record record;
    ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
    EXPECT_EQ(record.utcOffsetS, 9 * 3600);
    ASSERT_EQ(record.FrameCount(), 4u);
    EXPECT_EQ(record.frameTimeMs[0], BaseMs());
    EXPECT_EQ(record.frameTimeMs[3], BaseMs() + 2500);
    ASSERT_EQ(record.events.size(), 5u);
    // Event 0 is the start row, so this is the set row. Two frames stand before it, hence the
    // frameIndex of 2, and its empty third setting reads as NaN, not as 0.
    const auto& set = record.events[1];
    EXPECT_EQ(set.kind, EventKind::Set);
    EXPECT_EQ(set.frameIndex, 2u);
    EXPECT_EQ(set.timeMs, BaseMs() + 1300);
    EXPECT_EQ(set.setTemperature, 90.5);
    EXPECT_EQ(set.pGain, 2);
    EXPECT_TRUE(std::isnan(set.iGain));
    EXPECT_EQ(set.dGain, 1e-05);
    EXPECT_EQ(record.events[2].detail, detail);
    EXPECT_TRUE(std::isnan(record.events[2].setTemperature));
    // A name without a kind of its own becomes Other, and the name is kept so that the event can
    // still be told apart.
    EXPECT_EQ(record.events[3].name, "set_short");
    EXPECT_EQ(record.events[3].kind, EventKind::Other);

    ASSERT_EQ(record.runs.size(), 3u);
    // The ranges are half open: a run owns the items from first up to but not including end. The
    // frame ahead of the first start row forms a run of its own, with no port and with that
    // frame's time as its start. The second run has frame 1 and events 0 to 3, its own start row
    // among them; the third has frames 2 and 3 and event 4.
    const struct {
        std::size_t firstFrame, endFrame, firstEvent, endEvent;
        std::int64_t startMs;
        const char* port;
    } runs[] = {
        {0, 1, 0, 0, 0, ""}, {1, 2, 0, 4, 1000, "/dev/ttyUSB0"}, {2, 4, 4, 5, 2000, "COM3"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.runs[i].firstFrame, runs[i].firstFrame);
        EXPECT_EQ(record.runs[i].endFrame, runs[i].endFrame);
        EXPECT_EQ(record.runs[i].firstEvent, runs[i].firstEvent);
        EXPECT_EQ(record.runs[i].endEvent, runs[i].endEvent);
        EXPECT_EQ(record.runs[i].startTimeMs, BaseMs() + runs[i].startMs);
        EXPECT_EQ(record.runs[i].port, runs[i].port);
    }
}

// A row at a written time text (its own offset).
std::string FrameAt(const std::string& time, int v1) {
    return CsvRow({time, "0", "frame", std::to_string(v1), "0", "", "", "", "", ""});
}

// Time that goes back counts as no time: the record's time line stays where
// it was and goes on from there, while each row keeps the time and the UTC
// offset it was written with (a clock set back, summer time).
TEST_F(RecordFiles, TimeThatGoesBackCountsAsNoneAndEachRowKeepsItsWrittenTime) {
    struct Case {
        const char* name;
        std::vector<std::string> times;    // as written
        std::vector<std::int64_t> lineMs;  // on the time line, from the first row
        std::vector<int> offsetsS;         // each row's own
        std::size_t clockChanges;          // the changes the axis marks
    };
    // In ThirtySecondsBack the fourth row is written 29 s before the third, so the line stays at
    // 2000, and the fifth row, 1 s later, stands at 3000. In SummerTimeEnds the clock's reading
    // drops by an hour but the UTC time goes from 00:59:59.5 to 01:00:00.5, so the line moves on
    // by 1000 and only the offset changes. Either way the axis marks one change.
    const Case cases[] = {
        {"ThirtySecondsBack",
         {"2026-12-22T08:00:00.000+09:00", "2026-12-22T08:00:01.000+09:00",
          "2026-12-22T08:00:02.000+09:00", "2026-12-22T07:59:33.000+09:00",
          "2026-12-22T07:59:34.000+09:00"},
         {0, 1000, 2000, 2000, 3000},
         {32400, 32400, 32400, 32400, 32400},
         1},
        {"AnHourBack",
         {"2026-12-22T08:00:00.000+09:00", "2026-12-22T08:00:01.000+09:00",
          "2026-12-22T07:00:01.500+09:00", "2026-12-22T07:00:02.500+09:00"},
         {0, 1000, 1000, 2000},
         {32400, 32400, 32400, 32400},
         1},
        {"SummerTimeBegins",
         {"2027-03-28T01:59:59.000+01:00", "2027-03-28T03:00:00.000+02:00",
          "2027-03-28T03:00:01.000+02:00"},
         {0, 1000, 2000},
         {3600, 7200, 7200},
         1},
        {"SummerTimeEnds",
         {"2027-10-31T02:59:59.500+02:00", "2027-10-31T02:00:00.500+01:00",
          "2027-10-31T02:00:01.500+01:00"},
         {0, 1000, 2000},
         {7200, 3600, 3600},
         1},
        {"Steady",
         {"2026-12-22T08:00:00.000+09:00", "2026-12-22T08:00:01.000+09:00"},
         {0, 1000},
         {32400, 32400},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = kCsvHeader;
        for (const std::string& t : c.times) text += FrameAt(t, 1);
        // The second half read as followed: the time line goes on across reads.
        const std::size_t half =
            std::string(kCsvHeader).size() + (text.size() - std::string(kCsvHeader).size()) / 2;
        // Moves the cut back to just behind a line end, so each read gets whole rows. With the
        // four rows of AnHourBack the halfway point is the end of the second row, and the jump
        // back falls exactly between the two reads. The header ends in CR LF too, so the search
        // finds something in any case.
        const std::size_t cut = text.rfind("\r\n", half) + 2;
        const std::string path = Write(text.substr(0, cut));
        RecordReader reader(path);
        Record record;
        ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
        Append(path, text.substr(cut));
        ASSERT_EQ(reader.ReadMore(record).status, ReadStatus::Ok);
        ASSERT_EQ(record.FrameCount(), c.times.size());
        // The parsed result is used unchecked, here and below, because the times are the
        // well-formed texts of the table.
        const std::int64_t first = *ParseRecordTime(c.times[0]);
        for (std::size_t k = 0; k < c.times.size(); ++k) {
            EXPECT_EQ(record.frameTimeMs[k] - first, c.lineMs[k]) << k;
            int offset = 0;
            const std::int64_t written = *ParseRecordTime(c.times[k], &offset);
            // Asks by frame and not by time: rows on both sides of a jump back can share a place
            // on the line, such as 1000 in AnHourBack, and still have to give different written
            // times.
            const WrittenTime w = record.FrameWritten(k);
            EXPECT_EQ(w.utcMs, written) << k;
            EXPECT_EQ(w.utcOffsetS, c.offsetsS[k]) << k;
            EXPECT_EQ(offset, c.offsetsS[k]) << k;
        }
        ASSERT_FALSE(record.clock.empty());
        // The first entry is the clock the record starts with, so the changes are one fewer than
        // the entries.
        EXPECT_EQ(record.clock.size() - 1, c.clockChanges);
        // A time on the line between the rows reads in the later row's clock.
        const WrittenTime last = record.WrittenAt(record.frameTimeMs.back());
        EXPECT_EQ(last.utcOffsetS, c.offsetsS.back());
        EXPECT_EQ(last.utcMs, *ParseRecordTime(c.times.back()));
        EXPECT_EQ(record.utcOffsetS, c.offsetsS.back());
    }
}

// The step's figures follow the same rule: a clock set back an hour or 30 s
// in the middle of a step costs its interval and nothing more.
TEST_F(RecordFiles, AStepAcrossAClockSetBackIsMeasuredOnTheTimeLine) {
    for (const std::int64_t backMs : {std::int64_t{30'000}, std::int64_t{3'600'000}}) {
        SCOPED_TRACE(backMs);
        std::string text = kCsvHeader;
        for (int k = 0; k < 100; ++k) {
            // From frame 50 on the written times are early by backMs. With 30 s, frame 49 is
            // written at 49 s and frame 50 at 20 s; on the time line frame 50 stays at 49 s, and
            // the frames after it go on from there.
            const std::int64_t ms = k * 1000 - (k >= 50 ? backMs : 0);
            // Written ahead of frame 10, so that the set at 9.5 s lies between frame 9 at 9 s and
            // frame 10 at 10 s, and the file stays in time order there.
            if (k == 10) text += Set(9500, "60", "0.01", "0", "0");
            // 50 until the set row, then 55 for ten seconds, then 60.
            text += Frame(ms, k < 10 ? 50 : k < 20 ? 55 : 60, 0);
        }
        Record record;
        ASSERT_EQ(RecordReader(Write(text)).ReadAll(record).status, ReadStatus::Ok);
        const auto steps = FindSteps(record, {1.0}, {});
        // The jump in the clock must not split the step in two or start another.
        ASSERT_EQ(steps.size(), 1u);
        // Frames 10..99, one interval of them (49 to 50) counting nothing.
        EXPECT_DOUBLE_EQ(steps[0].durationS, 99 - 9.5 - 1);
        // Must hold before settlingTimeS is dereferenced in the next check.
        ASSERT_TRUE(steps[0].settled);
        // Last outside at frame 19 (9.5 s, at 55); the line to frame 20 (10.5 s,
        // at 60) enters 60 - 0.2 at 9.5 + 4.8 / 5.
        EXPECT_NEAR(*steps[0].settlingTimeS, 10.46, 1e-9);
    }
}

// The line's events as the monitor's own writer writes them, read back: the
// settings dialog's close and reopen and a loss are known kinds, and the
// frames after a close or a loss are not to be joined to those before.
TEST_F(RecordFiles, TheLinesInterruptionsReadBackAsWritten) {
    // A clock the test sets by hand. The wall time and the monotonic count come from the same ms,
    // so a row's expected time is BaseMs() plus the value set before the call.
    class Clock final : public records::RecordClock {
      public:
        platform::LocalTime Now() override { return {BaseMs() + ms, 9 * 3600}; }
        std::int64_t MonotonicMs() override { return ms; }
        std::int64_t ms = 0;
    } clock;
    const std::string path = Write("");
    // Write served to make the path; without the empty file the writer starts from nothing, as on
    // a first run.
    fs::remove(path);
    {
        records::CsvRecord writer(path, 0, [](const std::string&) {});
        // The sinks take events without a stamp and pass them on to the writer with the clock's
        // time. They are declared after the writer and so are destroyed before it.
        records::RecordSinks sinks(clock);
        sinks.Add(writer);
        // The start row goes straight to the writer and needs its stamp given by hand; ms is still
        // 0 here.
        writer.OnRunStart(clock.Stamp(), "com1 /dev/ttyS0");
        // Sets the clock first and then sends the frame, since the stamp is taken from the clock
        // at the time of the call.
        const auto frame = [&](std::int64_t ms, std::uint16_t v) {
            clock.ms = ms;
            protocol::MonitorFrame f;
            f.value1 = f.value2 = v;
            sinks.OnFrame(f);
        };
        frame(250, 1);
        clock.ms = 300;
        sinks.OnPortClosed("com1 /dev/ttyS0");
        clock.ms = 320;
        sinks.OnPortOpened("com2 /dev/ttyUSB0");
        frame(500, 2);
        clock.ms = 600;
        sinks.OnPortLost("com2 /dev/ttyUSB0", "hang-up");
        clock.ms = 1600;
        sinks.OnPortBack("com2 /dev/ttyUSB0");
        frame(1750, 3);
    }
    RecordReader reader(path);
    Record record;
    ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
    ASSERT_EQ(record.FrameCount(), 3u);
    // The frameIndex is the number of frames before the event: one frame came before the close and
    // two before the loss. Of each pair only the close or the loss interrupts the line; the event
    // that ends the gap does not mark a second break.
    const struct {
        EventKind kind;
        const char* name;
        std::size_t frameIndex;
        bool interrupts;
    } expected[] = {{EventKind::Start, "start", 0, false},
                    {EventKind::PortClosed, "port_closed", 1, true},
                    {EventKind::PortOpened, "port_opened", 1, false},
                    {EventKind::PortLost, "port_lost", 2, true},
                    {EventKind::PortBack, "port_back", 2, false}};
    ASSERT_EQ(record.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(record.events[i].kind, expected[i].kind);
        EXPECT_EQ(record.events[i].name, expected[i].name);
        EXPECT_EQ(record.events[i].frameIndex, expected[i].frameIndex);
        EXPECT_EQ(InterruptsLine(record.events[i].kind), expected[i].interrupts);
    }
    EXPECT_EQ(record.events[1].timeMs, BaseMs() + 300);
    // Searched and not compared whole, because the writer puts more text behind the port's name
    // for a close, while port_opened carries the name alone.
    EXPECT_NE(record.events[1].detail.find("com1 /dev/ttyS0"), std::string::npos);
    EXPECT_EQ(record.events[2].detail, "com2 /dev/ttyUSB0");
}

// A large record with rows whose quoted fields run over many lines, so that
// the cuts between the threads' shares fall inside rows: any thread count
// reads it exactly as one thread does.
TEST_F(RecordFiles, SplitOverThreadsReadsAsOneThreadDoes) {
    // The fixed seed gives the same file on each run, so a difference between the readers can be
    // reproduced.
    std::mt19937 rng(9);
    std::string bytes = kCsvHeader;
    std::string longDetail;
    // About 12 KB in 1200 lines, all of it one quoted field: a line end found inside it is not the
    // end of a row.
    for (int i = 0; i < 1200; ++i) longDetail += "line " + std::to_string(i) + "\r\n";
    std::int64_t ms = 0;
    while (bytes.size() < (44u << 20)) {
        // Out of 1000 draws about one is a long port_lost row, two are garbled and three are set
        // rows; the rest are frames.
        const unsigned r = rng() % 1000;
        ms += 250;
        if (r < 1) {
            bytes += Event(ms, "port_lost", longDetail);
        } else if (r < 3) {
            bytes += "garbled,row\r\n";
        } else if (r < 6) {
            bytes += Set(ms, "90", "1", "2", "3");
        } else {
            bytes += Frame(ms, static_cast<int>(rng() % 4000), static_cast<int>(rng() % 700));
        }
    }
    const std::string path = Write(bytes);
    Record one, many;
    RecordReader serial(path), parallel(path);
    // The single thread is the reference the other reader is compared with, so the test checks
    // agreement and not fixed numbers.
    serial.SetThreads(1);
    parallel.SetThreads(8);
    ASSERT_EQ(serial.ReadAll(one).status, ReadStatus::Ok);
    ASSERT_EQ(parallel.ReadAll(many).status, ReadStatus::Ok);
    // Guards the comparison: two readers that both gave up early would agree as well. The check
    // for bad rows below does the same for the counts.
    ASSERT_GT(one.FrameCount(), 400000u);
    EXPECT_GT(one.badRows, 0u);
    EXPECT_EQ(many.frameTimeMs, one.frameTimeMs);
    EXPECT_EQ(many.value1, one.value1);
    EXPECT_EQ(many.value2, one.value2);
    ASSERT_EQ(many.events.size(), one.events.size());
    for (std::size_t i = 0; i < one.events.size(); ++i) {
        // The index counts frames from the start of the file, so for an event in a later share it
        // is right only if the frames of the earlier shares are counted in.
        ASSERT_EQ(many.events[i].frameIndex, one.events[i].frameIndex) << i;
        ASSERT_EQ(many.events[i].detail, one.events[i].detail) << i;
    }
    EXPECT_EQ(many.badRows, one.badRows);
    // Line numbers have the same need, and they must also count the lines inside quoted fields.
    EXPECT_EQ(many.firstBadLine, one.firstBadLine);
    EXPECT_EQ(parallel.Offset(), bytes.size());
}

// --- following -----------------------------------------------------------------

class Following : public RecordFiles {
  protected:
    // Leaves the reader at the end of the file with one frame in the record. The tests append to
    // path_ and go on with ReadMore.
    void SetUp() override {
        path_ = Write(std::string(kCsvHeader) + Frame(0, 1, 1));
        ASSERT_EQ(reader_.ReadAll(record_).status, ReadStatus::Ok);
        ASSERT_EQ(record_.FrameCount(), 1u);
    }
    std::string path_;
    // Built before SetUp writes the file, from the name Write uses by default. The two names must
    // stay the same, or the reader looks at a path that does not exist.
    RecordReader reader_{dir_.File("ddd.csv")};
    Record record_;
};

TEST_F(Following, ARowWrittenInPiecesIsTakenWhenItsLineEnds) {
    const std::string row = Frame(250, 5, 6);
    // The second cut is the complete row without its line end and the third adds the CR. Even then
    // the row has to wait, because only the LF ends it.
    const std::size_t cuts[] = {10, row.size() - 2, row.size() - 1};  // ... then CR, then LF
    std::size_t written = 0;
    for (const std::size_t cut : cuts) {
        // Appends just the part between the last cut and this one, so the file grows by pieces and
        // is not rewritten.
        Append(path_, row.substr(written, cut - written));
        written = cut;
        const auto outcome = reader_.ReadMore(record_);
        ASSERT_EQ(outcome.status, ReadStatus::Ok);
        EXPECT_EQ(outcome.newFrames, 0u);
        // The count covers the whole tail since the last finished row, not just the piece added
        // last.
        EXPECT_EQ(outcome.unfinishedBytes, written);
    }
    // What is left of the row is its LF; together with the next row it makes two new frames in a
    // single read.
    Append(path_, row.substr(written) + Frame(500, 7, 8));
    const auto outcome = reader_.ReadMore(record_);
    ASSERT_EQ(outcome.status, ReadStatus::Ok);
    EXPECT_EQ(outcome.newFrames, 2u);
    EXPECT_EQ(record_.value1, (std::vector<std::int32_t>{1, 5, 7}));
    EXPECT_EQ(record_.value2, (std::vector<std::int32_t>{1, 6, 8}));
    EXPECT_EQ(record_.badRows, 0u);
    // A read with nothing appended must not take the same rows twice.
    EXPECT_EQ(reader_.ReadMore(record_).newFrames, 0u);
}

// A tail without its line end is looked at once: each read takes only the
// bytes appended since, whether the tail is a row written in pieces or
// megabytes that no line end follows (a file being filled with zeros).
TEST_F(Following, ATailWithoutItsLineEndIsNotReadAgain) {
    struct Case {
        const char* name;
        std::string tail;  // written in `pieces` parts, then its line end and a row
        int pieces;
        std::uint64_t badRows;
    };
    const std::string row = Frame(250, 5, 6);
    const Case cases[] = {
        {"a row in pieces", row.substr(0, row.size() - 2), 5, 0},
        {"megabytes of zeros", std::string(3 << 20, '\0'), 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        // Each case has its own file, named after the case, so the fixture's ddd.csv and its
        // reader stay out of it.
        RecordReader reader(Write(std::string(kCsvHeader) + Frame(0, 1, 1), c.name));
        ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
        // The end of the first frame's row. The offset stays here while the tail grows, because it
        // marks finished rows and not bytes looked at.
        const std::uint64_t taken = reader.Offset();
        // Rounded up, so that the tail needs no more than the stated number of pieces: 3 MB in 6
        // gives pieces of 524289 bytes, the last one a little shorter. It also keeps a piece from
        // being empty, which would make the loop endless.
        const std::size_t piece = c.tail.size() / static_cast<std::size_t>(c.pieces) + 1;
        std::size_t written = 0;
        while (written < c.tail.size()) {
            const std::string part = c.tail.substr(written, piece);
            Append(dir_.File(c.name), part);
            written += part.size();
            const std::uint64_t before = reader.BytesRead();
            const auto outcome = reader.ReadMore(record);
            ASSERT_EQ(outcome.status, ReadStatus::Ok);
            EXPECT_EQ(outcome.unfinishedBytes, written);
            // Exactly the new bytes: a reader that started again at the tail's first byte would
            // read more with each piece.
            EXPECT_EQ(reader.BytesRead() - before, part.size()) << "at " << written;
            EXPECT_EQ(reader.Offset(), taken);
            const std::uint64_t still = reader.BytesRead();
            EXPECT_EQ(reader.ReadMore(record).unfinishedBytes, written);
            EXPECT_EQ(reader.BytesRead(), still) << "nothing new, nothing read";
        }
        // The CR LF ends the tail, which is only now judged as a row, and a good row follows to
        // show that reading goes on after it.
        const std::string rest = "\r\n" + Frame(500, 7, 8);
        Append(dir_.File(c.name), rest);
        const std::uint64_t before = reader.BytesRead();
        const auto outcome = reader.ReadMore(record);
        ASSERT_EQ(outcome.status, ReadStatus::Ok);
        // The new bytes, and a short tail once more to read the row it ends.
        EXPECT_LE(reader.BytesRead() - before, 2 * rest.size() + 16 * 1024);
        EXPECT_EQ(outcome.unfinishedBytes, 0u);
        EXPECT_EQ(reader.Offset(), taken + c.tail.size() + rest.size());
        EXPECT_EQ(record.badRows, c.badRows);
        EXPECT_EQ(record.firstBadLine, c.badRows > 0 ? 3u : 0u);
        // The row in pieces gives its value 5 between the two others; the zeros give no frame.
        const std::vector<std::int32_t> last =
            c.badRows > 0 ? std::vector<std::int32_t>{1, 7} : std::vector<std::int32_t>{1, 5, 7};
        EXPECT_EQ(record.value1, last);
    }
}

TEST_F(Following, EventsRunsAndBadRowsCarryOnAcrossReads) {
    Append(path_, "junk\r\n" + Event(300, "start", "COM1") + Frame(400, 2, 2));
    auto outcome = reader_.ReadMore(record_);
    EXPECT_EQ(outcome.newFrames, 1u);
    EXPECT_EQ(outcome.newEvents, 1u);
    EXPECT_EQ(outcome.newBadRows, 1u);
    EXPECT_EQ(record_.firstBadLine, 3u);
    Append(path_, Set(500, "80", "1", "1", "1") + "junk\r\n" + Frame(600, 3, 3));
    outcome = reader_.ReadMore(record_);
    EXPECT_EQ(record_.badRows, 2u);
    EXPECT_EQ(record_.firstBadLine, 3u);
    ASSERT_EQ(record_.events.size(), 2u);
    // Counted over the whole record, not from the start of this read, which brought just one frame
    // of its own.
    EXPECT_EQ(record_.events[1].frameIndex, 2u);
    ASSERT_EQ(record_.runs.size(), 2u);
    EXPECT_EQ(record_.runs[0].endFrame, 1u);
    EXPECT_EQ(record_.runs[1].firstFrame, 1u);
    // The open run grows with each read. It had one frame after the first append and has frames 1
    // and 2 now, while the run before it stays closed at 1.
    EXPECT_EQ(record_.runs[1].endFrame, 3u);
    EXPECT_EQ(record_.runs[1].endEvent, 2u);
}

TEST_F(Following, AFileReplacedShortenedOrGoneIsSaidAndTheRecordKept) {
    // Each case changes the file behind the reader's back. The second path is a spare name in the
    // same directory, used for the file that moves in or out.
    const struct {
        const char* name;
        void (*change)(const std::string& path, const std::string& other);
        ReadStatus status;
    } cases[] = {
        {"replaced by a rename",
         [](const std::string& path, const std::string& other) {
             // The new file is a well-formed record in its own right, so its contents alone do not
             // give the change away. It must be reported as Replaced and its rows kept out of the
             // old record.
             test::WriteFileBytes(other, std::string(kCsvHeader) + Frame(0, 9, 9) + Frame(1, 9, 9));
             fs::rename(other, path);
         },
         ReadStatus::Replaced},
        {"cut shorter",
         [](const std::string& path, const std::string&) { fs::resize_file(path, 20); },
         ReadStatus::Shortened},
        {"deleted", [](const std::string& path, const std::string&) { fs::remove(path); },
         ReadStatus::Gone},
        {"moved away",
         [](const std::string& path, const std::string& other) { fs::rename(path, other); },
         ReadStatus::Gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a fresh file at the path, since the case before has replaced, cut or removed it.
        test::WriteFileBytes(path_, std::string(kCsvHeader) + Frame(0, 1, 1));
        Record record;
        RecordReader reader(path_);
        ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
        Append(path_, Frame(250, 2, 2));
        ASSERT_EQ(reader.ReadMore(record).newFrames, 1u);
        c.change(path_, dir_.File("other.csv"));
        // Asked twice because the state has to last: the second read must say the same again, and
        // the two frames already read must still be there.
        for (int again = 0; again < 2; ++again) {
            const auto outcome = reader.ReadMore(record);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_NE(outcome.message, "");
            EXPECT_EQ(record.FrameCount(), 2u);
        }
        // After a replacement or a cut there is a file to read from the start. The one cut to 20
        // bytes has no whole line left, which is a file that waits and not an error.
        if (fs::exists(path_)) {
            // Read anew: what stands at the path now.
            ASSERT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
            EXPECT_EQ(reader.ReadMore(record).status, ReadStatus::Ok);
        } else {
            EXPECT_EQ(reader.ReadAll(record).status, ReadStatus::Unreadable);
        }
        // Clears the spare name for the next case. After the replacement it is gone already, and
        // remove accepts that.
        fs::remove(dir_.File("other.csv"));
    }
}

TEST_F(RecordFiles, AnEmptyFileWaitsForItsFirstLineThenFollows) {
    const std::string path = Write("");
    RecordReader reader(path);
    Record record;
    auto outcome = reader.ReadAll(record);
    EXPECT_EQ(outcome.status, ReadStatus::Ok);
    // An empty file is Ok but comes with a message, and the format stays unknown until a whole
    // first line has arrived.
    EXPECT_NE(outcome.message, "");
    EXPECT_FALSE(reader.Format().has_value());
    Append(path, "time,seconds,ev");
    EXPECT_EQ(reader.ReadMore(record).status, ReadStatus::Ok);
    EXPECT_FALSE(reader.Format().has_value());
    // The part written before is the first 15 characters of the header, so the rest starts at 15
    // and the two pieces join into one valid line.
    Append(path, std::string(kCsvHeader).substr(15) + Frame(0, 4, 4));
    outcome = reader.ReadMore(record);
    EXPECT_EQ(outcome.status, ReadStatus::Ok);
    // The message goes away once the file is known to be a record.
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(reader.Format(), RecordFormat::Csv);
    EXPECT_EQ(record.value1, std::vector<std::int32_t>{4});
}

TEST_F(RecordFiles, AMissingOrReadOnlyFileAndTheReaderNeverWrites) {
    Record record;
    // The message has to name the file, so that the user can see which path could not be read.
    const auto missing = RecordReader(dir_.File("none.csv")).ReadAll(record);
    EXPECT_EQ(missing.status, ReadStatus::Unreadable);
    EXPECT_NE(missing.message.find("none.csv"), std::string::npos);

    // The unfinished tail is there so that both reads also meet bytes they have to leave in place.
    const std::string bytes = std::string(kCsvHeader) + Frame(0, 1, 1) + "2026-12";
    const std::string path = Write(bytes);
    // Without write permission, opening the file for writing fails for an ordinary user. The write
    // time is taken after this and compared at the end.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    const auto before = fs::last_write_time(path);
    RecordReader reader(path);
    EXPECT_EQ(reader.ReadAll(record).status, ReadStatus::Ok);
    EXPECT_EQ(reader.ReadMore(record).status, ReadStatus::Ok);
    EXPECT_EQ(record.FrameCount(), 1u);
    EXPECT_EQ(test::ReadFileBytes(path), bytes);
    EXPECT_EQ(fs::last_write_time(path), before);
}

// A folder at the record's path is refused at once as no regular file
// (PosixRecordFileTest.cpp: a FIFO, a device, a socket).
TEST_F(RecordFiles, AFolderIsRefusedAsNoRegularFile) {
    const std::string path = dir_.File("ddd.csv");
    fs::create_directory(path);
    Record record;
    const ReadOutcome outcome = RecordReader(path).ReadAll(record);
    // The folder has the usual name ddd.csv, so the refusal must come from what stands at the path
    // and not from its name.
    EXPECT_EQ(outcome.status, ReadStatus::Unreadable);
    EXPECT_NE(outcome.message.find("not a regular file"), std::string::npos) << outcome.message;
}

// A gigabyte that is no record is refused from its first bytes: a sparse
// file of zeros, and one of text without a line end.
TEST_F(RecordFiles, AGigabyteOfGarbageIsNoRecord) {
    const std::string zeros = dir_.File("zeros.csv");
    // Creates the file empty and closes it; resize_file needs an existing file and fills the
    // growth with zeros.
    std::ofstream(zeros, std::ios::binary).close();
    fs::resize_file(zeros, 1ull << 30);
    Record record;
    EXPECT_EQ(RecordReader(zeros).ReadAll(record).status, ReadStatus::NotARecord);

    const std::string text = dir_.File("text.csv");
    {
        std::ofstream out(text, std::ios::binary);
        // One megabyte without a line end, so the search for a first line has to give up and not
        // go on through the gigabyte.
        out << std::string(1 << 20, 'x');
    }
    fs::resize_file(text, 1ull << 30);  // the rest zeros, never read
    EXPECT_EQ(RecordReader(text).ReadAll(record).status, ReadStatus::NotARecord);
    // The same Record went through both refusals and must still be empty.
    EXPECT_EQ(record.FrameCount(), 0u);
}

// nullopt covers two cases that the text alone tells apart: a first line that is not finished yet,
// and a finished one that fits neither format. The seconds column may be missing, but value2 may
// not, and a bare LF ends the line as well as CR LF does. In the ddd.dat text the piece after the
// first line end plays no part.
TEST(SniffFormatTest, OnlyAWholeFirstLineDecides) {
    EXPECT_EQ(SniffFormat(kCsvHeader), RecordFormat::Csv);
    EXPECT_EQ(SniffFormat(" 1234 \t 567 \r\n 1"), RecordFormat::Dat);
    EXPECT_EQ(SniffFormat("time,seconds,event,value1,value2"),
              std::nullopt);  // no line end yet
    EXPECT_EQ(SniffFormat("time,event,value1,value2\n"), RecordFormat::Csv);
    EXPECT_EQ(SniffFormat("time,event,value1\n"), std::nullopt);
    EXPECT_EQ(SniffFormat("1,2,3\n"), std::nullopt);
}

}  // namespace
}  // namespace h8::workbench
