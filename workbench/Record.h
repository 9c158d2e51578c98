#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/RecordFile.h"

namespace h8::workbench {

namespace detail {
struct Chunk;  // what one thread read of its share (RecordRows.h)
}  // namespace detail

// What a record file holds, read back: the frames as columns (kept small:
// a week at 4 frames a second is 2.4 M rows) and the rarer events beside.
enum class RecordFormat { Csv, Dat };

// Test...: a step test the monitor ran (test_start, test_step, test_end,
// test_abort), its plan, step or reason in the detail.  A set row's detail
// names where a 設定 came from (empty: the operator's own; "h8view",
// "step_test", "restore").
// Other: any event name this program does not know (kept, with its name).
// PortClosed / PortOpened: the settings dialog's 設定 closed the line and
// opened it with new settings (nothing was received between them).
enum class EventKind : std::uint8_t {
    Start,
    Set,
    PortLost,
    PortBack,
    TestStart,
    TestStep,
    TestEnd,
    TestAbort,
    PortClosed,
    PortOpened,
    Other
};

// True for the events after which the line was interrupted (port_lost,
// port_closed): the frame after one is not joined to the frame before it.
inline bool InterruptsLine(EventKind kind) {
    return kind == EventKind::PortLost || kind == EventKind::PortClosed;
}

// A row's time as the monitor wrote it: ms since 1970 UTC and the offset from
// UTC it was written in (ddd.csv; for ddd.dat the frame number and 0).
struct WrittenTime {
    std::int64_t utcMs = 0;
    int utcOffsetS = 0;
};

// From one row on (up to the next change), how the record's time line lies
// against the time written: a clock set back, or a new UTC offset (summer
// time), begins a new one.
struct ClockSegment {
    std::size_t fromFrame = 0;  // the frames before the row that began it
    std::int64_t fromMs = 0;    // where it begins on the time line
    std::int64_t shiftMs =
        0;  // time line - written time (>= 0, grows each time the clock goes back)
    int utcOffsetS = 0;
};

struct RecordEvent {
    EventKind kind = EventKind::Other;
    std::int64_t timeMs = 0;     // on the time line, as the frames' (Record::frameTimeMs)
    WrittenTime written;         // as the row says it
    std::size_t frameIndex = 0;  // the number of frames before it
    std::string name;            // the event column as written ("set", "port_lost", ...)
    // Of a set row; NaN where the row has none (and on every other row).
    double setTemperature = 0.0, pGain = 0.0, iGain = 0.0, dGain = 0.0;
    std::string detail;
};

// A run: from a start row (or the file's beginning) to the next start row.
struct RecordRun {
    std::size_t firstFrame = 0, endFrame = 0;  // [firstFrame, endFrame)
    std::size_t firstEvent = 0, endEvent = 0;  // the start row itself is firstEvent
    std::int64_t startTimeMs = 0;
    std::string port;  // the start row's detail; empty for rows before any start row
};

struct Record {
    RecordFormat format = RecordFormat::Csv;
    // The time line, non-decreasing.  Csv: milliseconds since 1970 UTC of each
    // frame row's time, except that time that goes back (a clock set back)
    // counts as no time: the row stays at the time before it and the rows
    // after go on from there (`clock` keeps what was written).  Dat: the
    // frame's number from 0 (the file carries no time).
    std::vector<std::int64_t> frameTimeMs;
    std::vector<std::int32_t> value1, value2;
    std::vector<RecordEvent> events;
    std::vector<RecordRun> runs;
    // The UTC offset of the last time read, in seconds.
    int utcOffsetS = 0;
    // Csv: where the time line lies against the written times, from the first
    // row on (one segment while the clock neither goes back nor changes its
    // offset).  Empty for ddd.dat (and a record made by hand: then the time
    // line is as written, in utcOffsetS).
    std::vector<ClockSegment> clock;
    // Rows that could not be read (garbled, wrong number of fields, a bad
    // time or value): kept out, counted, the first one's line number (from 1,
    // the header being line 1) kept for the message.  0 = none.
    std::uint64_t badRows = 0;
    std::uint64_t firstBadLine = 0;

    std::size_t FrameCount() const { return value1.size(); }
    // Frame k's time as written, with its own offset.
    WrittenTime FrameWritten(std::size_t k) const;
    // A time on the time line (a pointer's, a tick's) in the clock of the
    // rows at it: where the clock went back, the rows after.
    WrittenTime WrittenAt(std::int64_t lineMs) const;
    // What the frames and events hold in memory (capacities, not sizes).
    std::size_t MemoryBytes() const;
    void Clear();
};

// What reading or following a file came to.
enum class ReadStatus {
    Ok,          // read (perhaps nothing new; an empty file is Ok, see below)
    NotARecord,  // neither a ddd.csv header nor ddd.dat lines
    Unreadable,  // cannot be opened or read (the message says why)
    Replaced,    // followed: another file now stands at the path
    Shortened,   // followed: the file is shorter than what was read
    Gone,        // followed: nothing stands at the path any more
};

struct ReadOutcome {
    ReadStatus status = ReadStatus::Ok;
    std::size_t newFrames = 0, newEvents = 0;
    std::uint64_t newBadRows = 0;
    // Bytes at the end not yet a whole line (a row being written): they wait.
    std::uint64_t unfinishedBytes = 0;
    // For the operator, Japanese: why, when not Ok; when Ok, empty, or a
    // notice (the file is empty and its first row is waited for).
    std::string message;
};

// Reads a record and then follows it as it grows.  Only whole lines are
// taken; a line still being written waits for its end, and each read looks
// only at the bytes after what was looked at before (a tail of megabytes
// without a line end is not read again and again).  A line longer than a
// row can be (16 KB) is counted bad as soon as its end comes.  The file is never
// written and never opened for writing; it is opened for each read and
// closed again, so the monitor may append, move or delete it at any time.
//
// An empty file (or one whose first line is still being written) is Ok with
// no rows and a notice: the monitor makes ddd.csv with its first row, so a
// followed empty file is one about to be written.  Its format is decided by
// the first whole line that comes (NotARecord then if it is neither).
//
// After Replaced, Shortened or Gone the reader stays there (ReadMore says it
// again) until ReadAll reads the file at the path anew.
class RecordReader {
  public:
    explicit RecordReader(std::filesystem::path path);

    // The whole file into `record` (cleared first).
    ReadOutcome ReadAll(Record& record);
    // What was appended since the last read; Replaced, Shortened and Gone
    // leave `record` as it was (the caller decides whether to read anew).
    // Before any ReadAll it is ReadAll.
    ReadOutcome ReadMore(Record& record);

    const std::filesystem::path& Path() const { return path_; }
    // The format once decided (after the first whole line).
    std::optional<RecordFormat> Format() const;
    // Bytes of the file taken so far (whole lines).
    std::uint64_t Offset() const { return offset_; }
    // Bytes read from the file, by every read since the reader was made: a
    // followed file costs the bytes appended to it, not the bytes it holds.
    std::uint64_t BytesRead() const { return bytesRead_; }

    // The parse is split over up to this many threads for large reads
    // (0: as many as the machine has, at most 8).
    void SetThreads(unsigned threads) { threads_ = threads; }

  private:
    // A read in its steps; a step that returns false has made `outcome` what
    // the read came to.
    ReadOutcome ReadFrom(Record& record, bool fresh);
    // Replaced, Shortened or Gone: `outcome` says so and the reader stays there.
    bool Stop(ReadOutcome& outcome, ReadStatus status, std::string message);
    // ReadAll: the record cleared, the reader as new.
    void Restart(Record& record);
    // ReadMore after Replaced, Shortened or Gone: said again.
    void SayStuck(const std::string& name, ReadOutcome& outcome);
    // Opened, and still the file (and at least the length) read before.
    bool OpenFile(RecordFile& file, const std::string& name, std::uint64_t& size,
                  ReadOutcome& outcome);
    // The format from the first whole line, and for ddd.csv its columns.
    bool DecideFormat(const RecordFile& file, const std::string& name, std::uint64_t size,
                      ReadOutcome& outcome);
    // An unfinished line looked at before: only the bytes after it are read
    // for its end; one too long for a row is counted bad.
    bool PassUnfinishedLine(const RecordFile& file, const std::string& name, std::uint64_t size,
                            Record& record, ReadOutcome& outcome);
    // The new bytes cut into shares, one per thread, each read into a chunk.
    bool ReadShares(const RecordFile& file, const std::string& name, std::uint64_t size,
                    std::vector<detail::Chunk>& chunks, ReadOutcome& outcome);
    // The chunks appended to the record in their order, onto its time line.
    void Merge(std::vector<detail::Chunk>& chunks, bool fresh, std::uint64_t size, Record& record,
               ReadOutcome& outcome);
    // The runs from the new events on.
    void MarkRuns(std::size_t firstNewEvent, Record& record, ReadOutcome& outcome);

    std::filesystem::path path_;
    bool started_ = false;
    bool decided_ = false;
    RecordFormat format_ = RecordFormat::Csv;
    std::uint64_t offset_ = 0;  // the end of the last whole line taken
    // Past offset_, the unfinished line holds no line end up to here (0:
    // not known); a line end can only come after it.
    std::uint64_t tailScanned_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t lineNumber_ = 0;  // physical lines taken
    std::optional<FileIdentity> identity_;
    std::optional<ReadStatus> stuck_;  // Replaced, Shortened or Gone, said again
    std::vector<int> columns_;         // the field number of each column read, -1 when absent
    std::size_t fieldCount_ = 0;
    unsigned threads_ = 0;
};

// A ddd.csv time (2026-12-22T08:03:31.045+09:00; more or fewer decimals,
// "Z", or +0900 are taken too) as milliseconds since 1970 UTC, and its
// offset in seconds; nullopt when it is not such a time.
std::optional<std::int64_t> ParseRecordTime(std::string_view text, int* utcOffsetS = nullptr);

// The format a file's first bytes say (a csv header, or dat lines), if any.
// Only a whole first line decides.
std::optional<RecordFormat> SniffFormat(std::string_view firstBytes);

}  // namespace h8::workbench
