#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h8::workbench {

// What a record file holds, read back: the frames as columns (kept small:
// a week at 4 frames a second is 2.4 M rows) and the rarer events beside.
enum class RecordFormat { Csv, Dat };

enum class EventKind : std::uint8_t { Start, Set, PortLost, PortBack, Other };

struct RecordEvent {
    EventKind kind = EventKind::Other;
    std::int64_t timeMs = 0;     // as the frames' times (see Record::frameTimeMs)
    std::size_t frameIndex = 0;  // the number of frames before it
    std::string name;            // the event column as written ("set", "port_lost", ...)
    // Of a set row; NaN where the row has none.
    double setTemperature = 0.0, pGain = 0.0, iGain = 0.0, dGain = 0.0;
    std::string detail;
};

// A run: from a start row (or the file's beginning) to the next start row.
struct RecordRun {
    std::size_t firstFrame = 0, endFrame = 0;  // [firstFrame, endFrame)
    std::size_t firstEvent = 0, endEvent = 0;
    std::int64_t startTimeMs = 0;
    std::string port;
};

struct Record {
    RecordFormat format = RecordFormat::Csv;
    // Csv: milliseconds since 1970 UTC of each frame row's time.  Dat: the
    // frame's number from 0 (the file carries no time).  Non-decreasing is
    // not promised (a clock set back): code that searches it says so.
    std::vector<std::int64_t> frameTimeMs;
    std::vector<std::int32_t> value1, value2;
    std::vector<RecordEvent> events;
    std::vector<RecordRun> runs;
    // The UTC offset of the last time read, in seconds, to show times as the
    // monitor wrote them.
    int utcOffsetS = 0;
    // Rows that could not be read (garbled, cut short, unknown event): kept
    // out, counted, the first one's line number kept for the message.
    std::uint64_t badRows = 0;
    std::uint64_t firstBadLine = 0;

    std::size_t FrameCount() const { return value1.size(); }
};

// What reading or following a file came to.
enum class ReadStatus {
    Ok,          // read (perhaps nothing new)
    NotARecord,  // neither a ddd.csv header nor ddd.dat lines
    Unreadable,  // cannot be opened or read (the message says why)
    Replaced,    // followed: another file now stands at the path
    Shortened,   // followed: the file is shorter than what was read
    Gone,        // followed: nothing stands at the path any more
};

struct ReadOutcome {
    ReadStatus status = ReadStatus::Ok;
    std::size_t newFrames = 0, newEvents = 0;
    std::string message;  // for the operator, Japanese, empty when Ok
};

// Reads a record and then follows it as it grows.  Only whole lines are
// taken; a line still being written waits for its end.  The file is never
// written and never opened for writing.
class RecordReader {
  public:
    explicit RecordReader(std::filesystem::path path);

    // The whole file into `record` (cleared first).
    ReadOutcome ReadAll(Record& record);
    // What was appended since the last read; Replaced, Shortened and Gone
    // leave `record` as it was (the caller decides whether to read anew).
    ReadOutcome ReadMore(Record& record);

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
    // (the implementation's state: offset, identity of the file, format,
    // the header's column order, the unfinished tail)
};

// The format a file's first bytes say (a csv header, or dat lines), if any.
std::optional<RecordFormat> SniffFormat(std::string_view firstBytes);

}  // namespace h8::workbench
