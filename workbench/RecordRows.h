#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/RecordFormat.h"
#include "workbench/Record.h"
#include "workbench/RecordFile.h"

// The rows of a record: a CSV row split into its fields, a ddd.csv or
// ddd.dat row into frames and events, a share of the file read row by row.
namespace h8::workbench::detail {

// A row longer than this is garbled (a quote never closed): it is counted
// bad and the reading goes on after its first line end.
inline constexpr std::size_t kMaxRowBytes = 16 * 1024;
// Each thread reads its share of the file in blocks of this size.
inline constexpr std::size_t kBlockBytes = 1 << 20;
static_assert(kBlockBytes > 2 * kMaxRowBytes);

// The columns read from ddd.csv, by header name.
enum Column { kTime, kEvent, kValue1, kValue2, kSetTemperature, kPGain, kIGain, kDGain, kDetail };
inline constexpr std::array<std::string_view, 9> kColumnNames = {
    records::CsvColumnName(records::CsvColumn::Time),
    records::CsvColumnName(records::CsvColumn::Event),
    records::CsvColumnName(records::CsvColumn::Value1),
    records::CsvColumnName(records::CsvColumn::Value2),
    records::CsvColumnName(records::CsvColumn::SetTemperature),
    records::CsvColumnName(records::CsvColumn::PGain),
    records::CsvColumnName(records::CsvColumn::IGain),
    records::CsvColumnName(records::CsvColumn::DGain),
    records::CsvColumnName(records::CsvColumn::Detail)};
inline constexpr int kRequiredColumns = 4;  // time, event, value1, value2

// What one thread read of its share.
struct Chunk {
    std::vector<std::int64_t> times;
    std::vector<std::int32_t> value1, value2;
    std::vector<RecordEvent> events;                     // frameIndex counted within the chunk
    std::uint64_t lines = 0, bad = 0, firstBadLine = 0;  // firstBadLine within the chunk, from 1
    int utcOffsetS = 0;
    bool hasOffset = false;
    // Where the frames' offset changes: (frame within the chunk, offset).
    std::vector<std::pair<std::size_t, int>> frameOffsets;
    std::uint64_t begin = 0, end = 0;  // the file bytes of the rows taken
    // No line end from `end` to the end of the file: the unfinished row
    // waits for one, and only bytes after what was looked at can bring it.
    bool noLineEnd = false;
    std::uint64_t bytesRead = 0;
    bool failed = false;
    std::string error;
};

// How the rows of a file are laid out: its format and, for ddd.csv, the
// field number of each Column (-1 when absent) out of `fieldCount`.
struct RowLayout {
    RecordFormat format = RecordFormat::Csv;
    const std::vector<int>* columns = nullptr;
    std::size_t fieldCount = 0;
};

// The rows that start in [from, until) of the first `size` bytes of the file,
// the last one read to its end even past `until`.  With `seek` the share
// begins at the first line start at or after `from`.
void ParseShare(const RecordFile& file, const RowLayout& layout, std::uint64_t from,
                std::uint64_t until, std::uint64_t size, bool seek, Chunk& out);

// The first line end in [from, size), reading only those bytes; false when
// there is none (or on error: `error` is then set).
bool FindLineEnd(const RecordFile& file, std::uint64_t from, std::uint64_t size,
                 std::uint64_t& lineEnd, std::uint64_t& bytesRead, std::string& error);

// The header's fields, or nothing when the line is not CSV.
std::optional<std::vector<std::string>> HeaderFields(std::string_view line);
// A line (without its end) that is a ddd.dat row.
bool IsDatLine(std::string_view line);

}  // namespace h8::workbench::detail
