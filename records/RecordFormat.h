#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CivilTime.h"

// The format of ddd.csv, for the monitor that writes it and for h8view that
// reads it back: one home, so that a change to the writer is a change to the
// reader.  RFC 4180 (comma, CR LF, fields quoted where needed), UTF-8 without
// a byte-order mark, one header row.  Columns:
//   time      local time, ISO 8601 with milliseconds and the UTC offset
//             (platform::IsoLocalTime)
//   seconds   since the start of this run, three decimals
//   event     start | frame | set | set_short | port_lost | port_back |
//             port_closed | port_opened (the settings dialog's 設定 closed the
//             line and opened it with the new settings: nothing came between) |
//             test_start | test_step | test_end | test_abort
//   value1, value2                          of a frame
//   set_temperature, p_gain, i_gain, d_gain of a 設定 written whole (set) or
//                                           cut short by the write time-out
//                                           (set_short)
//   detail    the port of start, port_lost (with the reason), port_back,
//             port_closed and port_opened;
//             for set_short the count of the frame's bytes that went out
//             (0 to 15); for set the source of a 設定 a request caused
//             (empty for the operator's own); for the test_ events the
//             plan, the step or the reason
namespace h8::records {

inline constexpr const char* kCsvFileName = "ddd.csv";

enum class CsvColumn {
    Time,
    Seconds,
    Event,
    Value1,
    Value2,
    SetTemperature,
    PGain,
    IGain,
    DGain,
    Detail,
};
inline constexpr std::array<std::string_view, 10> kCsvColumnNames = {
    "time",   "seconds", "event",  "value1", "value2", "set_temperature",
    "p_gain", "i_gain",  "d_gain", "detail"};
constexpr std::string_view CsvColumnName(CsvColumn column) {
    return kCsvColumnNames[static_cast<std::size_t>(column)];
}
// The header row: the column names in their order.
inline constexpr const char* kCsvHeader =
    "time,seconds,event,value1,value2,set_temperature,p_gain,i_gain,d_gain,detail\r\n";

// The event column's names.
namespace csv_event {
inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kFrame = "frame";
inline constexpr std::string_view kSet = "set";
inline constexpr std::string_view kSetShort = "set_short";
inline constexpr std::string_view kPortLost = "port_lost";
inline constexpr std::string_view kPortBack = "port_back";
inline constexpr std::string_view kPortClosed = "port_closed";
inline constexpr std::string_view kPortOpened = "port_opened";
inline constexpr std::string_view kTestStart = "test_start";
inline constexpr std::string_view kTestStep = "test_step";
inline constexpr std::string_view kTestEnd = "test_end";
inline constexpr std::string_view kTestAbort = "test_abort";
}  // namespace csv_event

// port_closed's detail after the port's name.
inline constexpr std::string_view kPortClosedReason = ": new line settings";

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

}  // namespace h8::records
