#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocalTime.h"
#include "records/HeldLineFile.h"
#include "records/RecordSink.h"

namespace h8::records {

// The timestamped record ddd.csv: RFC 4180 (comma, CR LF, fields quoted
// where needed), UTF-8 without a byte-order mark, one header row.  Columns:
//   time      local time, ISO 8601 with milliseconds and the UTC offset
//   seconds   since the start of this run, three decimals
//   event     start | frame | set | set_short | port_lost | port_back |
//             port_closed | port_opened (the settings dialog's 設定 closed the
//             line and opened it with the new settings: nothing came between)
//   value1, value2                          of a frame
//   set_temperature, p_gain, i_gain, d_gain of a 設定 written whole (set) or
//                                           cut short by the write time-out
//                                           (set_short)
//   detail    the port of start, port_lost (with the reason), port_back,
//             port_closed and port_opened;
//             for set_short the count of the frame's bytes that went out
//             (0 to 15)
inline constexpr const char* kCsvFileName = "ddd.csv";
inline constexpr const char* kCsvHeader =
    "time,seconds,event,value1,value2,set_temperature,p_gain,i_gain,d_gain,detail\r\n";

// A field as RFC 4180 has it: in double quotes, with inner quotes doubled,
// when it holds a comma, a quote, CR or LF; as it is otherwise.
std::string CsvField(std::string_view text);
// The fields quoted as needed, separated by commas, ended by CR LF.
std::string CsvRow(const std::vector<std::string>& fields);
// Milliseconds as seconds with three decimals (12345 -> "12.345").
std::string SecondsText(std::int64_t ms);
// The shortest text that reads back as the same double, '.' as the point
// whatever the locale (0.008, 1e-05, 200); 0 for -0 as well.
std::string CsvNumber(double value);

// Writes the record through a HeldLineFile (rows held while the file cannot
// be written, whole rows only).  A fault of ddd.csv is its own business: it is
// told as one line through `diagnostic` (stderr in the program) when it
// starts and one when it is over, never in a box.
class CsvRecord final : public StampedRecordSink {
  public:
    using Diagnostic = std::function<void(const std::string& line)>;

    // The run's seconds count from `runStartMs` (of the stamps' monotonic count).
    CsvRecord(std::filesystem::path path, std::int64_t runStartMs, Diagnostic diagnostic,
              std::size_t maxPending = HeldLineFile::kDefaultMaxPending);

    // The first row of a run, naming the port it watches.
    void OnRunStart(const RecordStamp& at, const std::string& port);
    void OnFrame(const RecordStamp& at, const protocol::MonitorFrame& frame) override;
    void OnParamsSent(const RecordStamp& at, const SentParams& params) override;
    void OnParamsShort(const RecordStamp& at, const SentParams& params,
                       std::int32_t written) override;
    void OnPortLost(const RecordStamp& at, const std::string& port,
                    const std::string& reason) override;
    void OnPortBack(const RecordStamp& at, const std::string& port) override;
    void OnPortClosed(const RecordStamp& at, const std::string& port) override;
    void OnPortOpened(const RecordStamp& at, const std::string& port) override;

    // The way out: the held rows go to ddd.csv, or (after the header) to a
    // rescue file in the first of `rescueFolders` that takes them, as
    // HeldLineFile::WriteHeldOrRescue does for ddd.dat.
    HeldLinesOutcome WriteHeldLines(const std::vector<std::filesystem::path>& rescueFolders);

    const HeldLineFile& File() const { return file_; }
    bool Faulted() const { return file_.Faulted(); }

  private:
    void Write(const RecordStamp& at, const char* event, std::vector<std::string> values,
               std::string detail);

    HeldLineFile file_;
    Diagnostic diagnostic_;
    std::int64_t startMs_;
    std::uint64_t droppedAtFault_ = 0;
};

}  // namespace h8::records
