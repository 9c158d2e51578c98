#include "workbench/Record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <thread>
#include <utility>

#include "platform/CivilTime.h"
#include "records/RecordFormat.h"

namespace h8::workbench {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first bytes looked at to decide the format: a first line longer than
// this is no header of ours, whatever follows (a 1 GB file of garbage is
// refused from its first bytes).
constexpr std::size_t kSniffBytes = 64 * 1024;
// A row longer than this is garbled (a quote never closed): it is counted
// bad and the reading goes on after its first line end.
constexpr std::size_t kMaxRowBytes = 16 * 1024;
// Each thread reads its share of the file in blocks of this size.
constexpr std::size_t kBlockBytes = 1 << 20;
static_assert(kBlockBytes > 2 * kMaxRowBytes);
// Below this a read is parsed by one thread.
constexpr std::uint64_t kBytesPerThread = 4 << 20;

// The columns read from ddd.csv, by header name.
enum Column { kTime, kEvent, kValue1, kValue2, kSetTemperature, kPGain, kIGain, kDGain, kDetail };
constexpr std::array<std::string_view, 9> kColumnNames = {
    records::CsvColumnName(records::CsvColumn::Time),
    records::CsvColumnName(records::CsvColumn::Event),
    records::CsvColumnName(records::CsvColumn::Value1),
    records::CsvColumnName(records::CsvColumn::Value2),
    records::CsvColumnName(records::CsvColumn::SetTemperature),
    records::CsvColumnName(records::CsvColumn::PGain),
    records::CsvColumnName(records::CsvColumn::IGain),
    records::CsvColumnName(records::CsvColumn::DGain),
    records::CsvColumnName(records::CsvColumn::Detail)};
constexpr int kRequiredColumns = 4;  // time, event, value1, value2
constexpr std::size_t kMaxFields = 64;

std::string Utf8(const std::filesystem::path& path) {
    const auto text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

// --- numbers and times, by hand: the parse runs millions of times -----------

bool Digits(const char* p, int count, int& value) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9) return false;
        v = v * 10 + static_cast<int>(d);
    }
    value = v;
    return true;
}

// The date's day number, remembered for the next row: a record's rows share
// their date for a day at a time.
struct DateMemo {
    char text[10] = {};
    std::int64_t days = 0;
    bool valid = false;
};

std::optional<std::int64_t> ParseTime(std::string_view s, int* offsetS, DateMemo* memo) {
    // yyyy-mm-ddThh:mm:ss
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
        s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    const char* p = s.data();
    std::int64_t days = 0;
    if (memo != nullptr && memo->valid && std::memcmp(memo->text, p, 10) == 0) {
        days = memo->days;
    } else {
        int year = 0, month = 0, day = 0;
        if (!Digits(p, 4, year) || !Digits(p + 5, 2, month) || !Digits(p + 8, 2, day)) {
            return std::nullopt;
        }
        if (year < 1 || month < 1 || month > 12 || day < 1 ||
            day > platform::DaysInMonth(year, month)) {
            return std::nullopt;
        }
        days = platform::DaysFromCivil({year, month, day});
        if (memo != nullptr) {
            std::memcpy(memo->text, p, 10);
            memo->days = days;
            memo->valid = true;
        }
    }
    int hour = 0, minute = 0, second = 0;
    if (!Digits(p + 11, 2, hour) || !Digits(p + 14, 2, minute) || !Digits(p + 17, 2, second) ||
        hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t i = 19;
    int ms = 0;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        int scale = 100;
        const std::size_t first = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ms += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == first) return std::nullopt;
    }
    int offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int oh = 0, om = 0;
        if (i + 2 > s.size() || !Digits(p + i, 2, oh)) return std::nullopt;
        i += 2;
        if (i < s.size() && s[i] == ':') ++i;
        if (i + 2 > s.size() || !Digits(p + i, 2, om)) return std::nullopt;
        i += 2;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;  // a time without its offset says no instant
    }
    if (i != s.size()) return std::nullopt;
    if (offsetS != nullptr) *offsetS = offset;
    const std::int64_t local = ((days * 24 + hour) * 60 + minute) * 60 + second;
    return (local - offset) * 1000 + ms;
}

bool ParseInt32(std::string_view s, std::int32_t& value) {
    if (s.empty()) return false;
    const char* p = s.data();
    const char* end = p + s.size();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (p == end || end - p > 10) return false;
    std::int64_t v = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

// Empty: NaN.  Otherwise a whole number text or false.
bool ParseDouble(std::string_view s, double& value) {
    if (s.empty()) {
        value = kNaN;
        return true;
    }
    const char* begin = s.data();
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, s.data() + s.size(), value);
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

// --- rows ---------------------------------------------------------------------

struct Field {
    std::string_view text;  // inside the quotes, doubled quotes still doubled
    bool quoted = false;
};

std::string FieldText(const Field& f) {
    if (!f.quoted || f.text.find('"') == std::string_view::npos) return std::string(f.text);
    std::string out;
    out.reserve(f.text.size());
    for (std::size_t i = 0; i < f.text.size(); ++i) {
        out += f.text[i];
        if (f.text[i] == '"') ++i;  // the second of a doubled quote
    }
    return out;
}

enum class Split { Row, Incomplete, Garbled };

// The bytes that end an unquoted field's plain run: one look-up a byte.
constexpr std::array<bool, 256> kFieldStop = [] {
    std::array<bool, 256> stop{};
    stop[','] = stop['\n'] = stop['"'] = true;
    return stop;
}();

// One CSV row from `p`: its fields (up to kMaxFields), the count of fields,
// the first byte after it and the line ends it holds.  Garbled: quotes
// misplaced or the row too long; `next` is then after the row's first line
// end (Incomplete when there is none yet).
Split SplitCsvRow(const char* p, const char* end, std::array<Field, kMaxFields>& fields,
                  std::size_t& count, const char*& next, std::uint64_t& lineEnds) {
    const char* q = p;
    count = 0;
    lineEnds = 1;
    bool garbled = false;
    for (;;) {
        Field f;
        if (q < end && *q == '"') {
            f.quoted = true;
            const char* inner = ++q;
            for (;;) {
                const char* quote = static_cast<const char*>(std::memchr(q, '"', end - q));
                if (quote == nullptr || quote + 1 == end) {
                    // The closing quote (or what follows it) is not there yet.
                    if (static_cast<std::size_t>(end - p) < kMaxRowBytes) return Split::Incomplete;
                    garbled = true;
                    break;
                }
                if (quote[1] == '"') {
                    q = quote + 2;
                    continue;
                }
                q = quote;
                break;
            }
            if (garbled || static_cast<std::size_t>(q - p) >= kMaxRowBytes) {
                garbled = true;
                break;
            }
            f.text = std::string_view(inner, static_cast<std::size_t>(q - inner));
            lineEnds += static_cast<std::uint64_t>(std::count(f.text.begin(), f.text.end(), '\n'));
            ++q;  // the closing quote
            if (q < end && *q == '\r') {
                if (q + 1 == end) return Split::Incomplete;
                if (q[1] == '\n') ++q;
            }
            if (q < end && *q != ',' && *q != '\n') {
                garbled = true;
                break;
            }
        } else {
            const char* start = q;
            for (;;) {
                while (q < end && !kFieldStop[static_cast<unsigned char>(*q)]) ++q;
                if (q == end || *q != '"') break;
                garbled = true;  // a quote inside an unquoted field
                ++q;
            }
            const char* stop = q;
            if (q < end && *q == '\n' && stop > start && stop[-1] == '\r') --stop;
            f.text = std::string_view(start, static_cast<std::size_t>(stop - start));
        }
        if (q == end) {
            if (static_cast<std::size_t>(end - p) < kMaxRowBytes) return Split::Incomplete;
            garbled = true;
            break;
        }
        if (count < kMaxFields) fields[count] = f;
        ++count;
        if (*q == '\n') {
            next = q + 1;
            return garbled ? Split::Garbled : Split::Row;
        }
        ++q;  // the comma
    }
    // Garbled: on after the first line end from the row's start.
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (lf == nullptr) return Split::Incomplete;
    next = lf + 1;
    lineEnds = 1;
    return Split::Garbled;
}

EventKind KindOf(std::string_view name) {
    namespace event = records::csv_event;
    if (name == event::kStart) return EventKind::Start;
    if (name == event::kSet) return EventKind::Set;
    if (name == event::kPortLost) return EventKind::PortLost;
    if (name == event::kPortBack) return EventKind::PortBack;
    if (name == event::kTestStart) return EventKind::TestStart;
    if (name == event::kTestStep) return EventKind::TestStep;
    if (name == event::kTestEnd) return EventKind::TestEnd;
    if (name == event::kTestAbort) return EventKind::TestAbort;
    if (name == event::kPortClosed) return EventKind::PortClosed;
    if (name == event::kPortOpened) return EventKind::PortOpened;
    return EventKind::Other;
}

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

void CountBad(Chunk& out, std::uint64_t lineEnds) {
    if (out.bad == 0) out.firstBadLine = out.lines + 1;
    ++out.bad;
    out.lines += lineEnds;
}

class RowParser {
  public:
    RowParser(RecordFormat format, const std::vector<int>& columns, std::size_t fieldCount)
        : format_(format), columns_(columns), fieldCount_(fieldCount) {}

    enum class Step { Taken, Incomplete };

    // Hardly a frame row is shorter: a time alone is 20 bytes, the monitor's
    // ddd.dat line " 1 \t 1 \r\n" 10 (shorter ones only grow the columns).
    std::uint64_t ShortestRowBytes() const { return format_ == RecordFormat::Csv ? 30 : 8; }

    // One row at `p`, into `out`; `next` after it.
    Step Row(const char* p, const char* end, Chunk& out, const char*& next) {
        return format_ == RecordFormat::Csv ? CsvRow(p, end, out, next) : DatRow(p, end, out, next);
    }

  private:
    void Bad(Chunk& out, std::uint64_t lineEnds) { CountBad(out, lineEnds); }

    std::string_view At(const std::array<Field, kMaxFields>& fields, Column c) const {
        const int i = columns_[c];
        return i < 0 ? std::string_view() : fields[static_cast<std::size_t>(i)].text;
    }

    Step CsvRow(const char* p, const char* end, Chunk& out, const char*& next) {
        std::size_t count = 0;
        std::uint64_t lineEnds = 1;
        const Split split = SplitCsvRow(p, end, fields_, count, next, lineEnds);
        if (split == Split::Incomplete) return Step::Incomplete;
        if (split == Split::Garbled || count != fieldCount_) {
            // An empty line is no row (an editor's last line), not a fault.
            const bool blank =
                split == Split::Row && count == 1 && fields_[0].text.empty() && !fields_[0].quoted;
            if (blank) {
                out.lines += 1;
            } else {
                Bad(out, lineEnds);
            }
            return Step::Taken;
        }
        int offset = 0;
        const auto time = ParseTime(At(fields_, kTime), &offset, &memo_);
        const std::string_view event = At(fields_, kEvent);
        if (!time || event.empty()) {
            Bad(out, lineEnds);
            return Step::Taken;
        }
        if (event == records::csv_event::kFrame) {
            std::int32_t v1 = 0, v2 = 0;
            if (!ParseInt32(At(fields_, kValue1), v1) || !ParseInt32(At(fields_, kValue2), v2)) {
                Bad(out, lineEnds);
                return Step::Taken;
            }
            if (out.frameOffsets.empty() || out.frameOffsets.back().second != offset)
                out.frameOffsets.emplace_back(out.times.size(), offset);
            out.times.push_back(*time);
            out.value1.push_back(v1);
            out.value2.push_back(v2);
        } else {
            RecordEvent e;
            e.kind = KindOf(event);
            e.timeMs = *time;
            e.written = {*time, offset};
            e.frameIndex = out.times.size();
            e.name = FieldText(fields_[static_cast<std::size_t>(columns_[kEvent])]);
            e.setTemperature = e.pGain = e.iGain = e.dGain = kNaN;
            if (e.kind == EventKind::Set) {
                if (!ParseDouble(At(fields_, kSetTemperature), e.setTemperature) ||
                    !ParseDouble(At(fields_, kPGain), e.pGain) ||
                    !ParseDouble(At(fields_, kIGain), e.iGain) ||
                    !ParseDouble(At(fields_, kDGain), e.dGain)) {
                    Bad(out, lineEnds);
                    return Step::Taken;
                }
            }
            if (columns_[kDetail] >= 0) {
                e.detail = FieldText(fields_[static_cast<std::size_t>(columns_[kDetail])]);
            }
            out.events.push_back(std::move(e));
        }
        out.utcOffsetS = offset;
        out.hasOffset = true;
        out.lines += lineEnds;
        return Step::Taken;
    }

    // " 1234 \t 567 \r\n": two whole numbers between blanks and tabs.
    Step DatRow(const char* p, const char* end, Chunk& out, const char*& next) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (lf == nullptr) return Step::Incomplete;
        next = lf + 1;
        const char* q = p;
        const char* stop = lf;
        if (stop > q && stop[-1] == '\r') --stop;
        auto blanks = [&] {
            const char* from = q;
            while (q < stop && (*q == ' ' || *q == '\t')) ++q;
            return q > from;
        };
        auto number = [&](std::int32_t& v) {
            const char* from = q;
            if (q < stop && (*q == '-' || *q == '+')) ++q;
            while (q < stop && *q >= '0' && *q <= '9') ++q;
            return ParseInt32(std::string_view(from, static_cast<std::size_t>(q - from)), v);
        };
        blanks();
        if (q == stop) {
            out.lines += 1;  // an empty line
            return Step::Taken;
        }
        std::int32_t v1 = 0, v2 = 0;
        const bool ok = number(v1) && blanks() && number(v2) && (blanks(), q == stop);
        if (!ok) {
            Bad(out, 1);
            return Step::Taken;
        }
        out.times.push_back(0);  // numbered when merged
        out.value1.push_back(v1);
        out.value2.push_back(v2);
        out.lines += 1;
        return Step::Taken;
    }

    RecordFormat format_;
    const std::vector<int>& columns_;
    std::size_t fieldCount_;
    std::array<Field, kMaxFields> fields_{};
    DateMemo memo_;
};

// The rows that start in [from, until) of the first `size` bytes of the file,
// the last one read to its end even past `until`.  With `seek` the share
// begins at the first line start at or after `from`.
void ParseShare(const RecordFile& file, RowParser parser, std::uint64_t from, std::uint64_t until,
                std::uint64_t size, bool seek, Chunk& out) {
    // A block, or all there is when less (a followed row: a few dozen bytes),
    // left unset: it is read into before it is looked at.
    const std::uint64_t first = seek && from > 0 ? from - 1 : from;
    const std::size_t capacity = static_cast<std::size_t>(
        std::min<std::uint64_t>(kBlockBytes, size - std::min(size, first) + 1));
    const std::unique_ptr<char[]> storage(new char[capacity]);
    const std::span<char> buffer(storage.get(), capacity);
    std::uint64_t base = from;  // the file offset of buffer[0]
    std::size_t have = 0;
    auto fill = [&]() -> bool {  // false: nothing more (end or error)
        const std::uint64_t left = size - (base + have);
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size() - have));
        if (want == 0) return false;
        const std::int64_t got = file.ReadAt(base + have, buffer.data() + have, want, out.error);
        if (got < 0) {
            out.failed = true;
            return false;
        }
        have += static_cast<std::size_t>(got);
        out.bytesRead += static_cast<std::uint64_t>(got);
        return got > 0;
    };
    std::size_t at = 0;
    if (seek && from > 0) {
        // From the byte before `from`: a line start is after a line end.
        base = from - 1;
        for (;;) {
            if (!fill()) {
                out.begin = out.end = base + have;
                return;
            }
            const char* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', have));
            if (lf != nullptr) {
                at = static_cast<std::size_t>(lf - buffer.data()) + 1;
                break;
            }
            base += have;
            have = 0;
        }
    }
    out.begin = base + at;
    // Room for the most rows the share can hold: only the pages written to
    // are ever touched, and no row is moved as the share is read.
    const std::size_t most = static_cast<std::size_t>(
        (until - std::min(until, out.begin)) / parser.ShortestRowBytes() + 16);
    out.times.reserve(most);
    out.value1.reserve(most);
    out.value2.reserve(most);
    bool more = true;
    for (;;) {
        while (true) {
            if (base + at >= until) {
                out.end = base + at;
                return;
            }
            const char* next = nullptr;
            const char* p = buffer.data() + at;
            if (parser.Row(p, buffer.data() + have, out, next) == RowParser::Step::Incomplete)
                break;
            at = static_cast<std::size_t>(next - buffer.data());
        }
        const bool lineEnded = std::memchr(buffer.data() + at, '\n', have - at) != nullptr;
        if (!lineEnded && have - at >= kMaxRowBytes) {
            // Too long for a row, whatever comes: garbled.  Its bytes are not
            // kept, only its end is looked for, and reading goes on after it.
            const std::uint64_t lineStart = base + at;
            base += have;
            have = 0;
            at = 0;
            for (;;) {
                if (!fill()) {
                    out.end = lineStart;
                    out.noLineEnd = !out.failed;
                    return;
                }
                const char* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', have));
                if (lf != nullptr) {
                    CountBad(out, 1);
                    at = static_cast<std::size_t>(lf - buffer.data()) + 1;
                    break;
                }
                base += have;
                have = 0;
            }
            continue;
        }
        if (!more) {
            out.noLineEnd = !lineEnded && !out.failed && base + have == size;
            break;
        }
        // Keep the unfinished row, read on behind it.
        std::memmove(buffer.data(), buffer.data() + at, have - at);
        base += at;
        have -= at;
        at = 0;
        more = fill();
        if (out.failed) break;
    }
    out.end = base + at;  // the rest waits for its line end
}

// The first line end in [from, size), reading only those bytes; false when
// there is none (or on error: `error` is then set).
bool FindLineEnd(const RecordFile& file, std::uint64_t from, std::uint64_t size,
                 std::uint64_t& lineEnd, std::uint64_t& bytesRead, std::string& error) {
    std::vector<char> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size - from)));
    while (from < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - from));
        const std::int64_t got = file.ReadAt(from, buffer.data(), want, error);
        if (got <= 0) return false;
        bytesRead += static_cast<std::uint64_t>(got);
        if (const void* lf = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(got))) {
            lineEnd =
                from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - buffer.data());
            return true;
        }
        from += static_cast<std::uint64_t>(got);
    }
    return false;
}

bool HasControlBytes(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

// The header's fields, or nothing when the line is not CSV.
std::optional<std::vector<std::string>> HeaderFields(std::string_view line) {
    std::array<Field, kMaxFields> fields{};
    std::size_t count = 0;
    const char* next = nullptr;
    std::uint64_t lineEnds = 0;
    std::string text(line);
    text += '\n';
    if (SplitCsvRow(text.data(), text.data() + text.size(), fields, count, next, lineEnds) !=
            Split::Row ||
        count > kMaxFields) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(FieldText(fields[i]));
    return names;
}

bool IsDatLine(std::string_view line) {
    const std::vector<int> none;
    RowParser parser(RecordFormat::Dat, none, 0);
    Chunk chunk;
    std::string text(line);
    text += '\n';
    const char* next = nullptr;
    parser.Row(text.data(), text.data() + text.size(), chunk, next);
    return chunk.bad == 0 && chunk.value1.size() == 1;
}

std::string_view FirstLine(std::string_view bytes, bool& whole) {
    const std::size_t lf = bytes.find('\n');
    whole = lf != std::string_view::npos;
    std::string_view line = bytes.substr(0, whole ? lf : bytes.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a byte-order mark
    return line;
}

template <typename T>
void Grow(std::vector<T>& v, std::size_t add) {
    // A quarter more at a time, not twice: the held memory stays near the
    // rows' own while a followed record grows for a week.
    const std::size_t need = v.size() + add;
    if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 4));
}

}  // namespace

std::optional<std::int64_t> ParseRecordTime(std::string_view text, int* utcOffsetS) {
    return ParseTime(text, utcOffsetS, nullptr);
}

std::optional<RecordFormat> SniffFormat(std::string_view firstBytes) {
    bool whole = false;
    const std::string_view line = FirstLine(firstBytes, whole);
    if (!whole || HasControlBytes(line)) return std::nullopt;
    if (IsDatLine(line)) return RecordFormat::Dat;
    const auto names = HeaderFields(line);
    if (!names) return std::nullopt;
    for (int c = 0; c < kRequiredColumns; ++c) {
        if (std::find(names->begin(), names->end(), kColumnNames[static_cast<std::size_t>(c)]) ==
            names->end()) {
            return std::nullopt;
        }
    }
    return RecordFormat::Csv;
}

std::size_t Record::MemoryBytes() const {
    std::size_t bytes = frameTimeMs.capacity() * sizeof(std::int64_t) +
                        (value1.capacity() + value2.capacity()) * sizeof(std::int32_t) +
                        events.capacity() * sizeof(RecordEvent) +
                        runs.capacity() * sizeof(RecordRun) +
                        clock.capacity() * sizeof(ClockSegment);
    for (const RecordEvent& e : events) {
        if (e.name.capacity() > 15) bytes += e.name.capacity();
        if (e.detail.capacity() > 15) bytes += e.detail.capacity();
    }
    return bytes;
}

void Record::Clear() {
    *this = Record();
}

WrittenTime Record::FrameWritten(std::size_t k) const {
    if (clock.empty()) return {frameTimeMs[k], format == RecordFormat::Csv ? utcOffsetS : 0};
    const auto after =
        std::upper_bound(clock.begin(), clock.end(), k,
                         [](std::size_t f, const ClockSegment& c) { return f < c.fromFrame; });
    const ClockSegment& c = after == clock.begin() ? clock.front() : *(after - 1);
    return {frameTimeMs[k] - c.shiftMs, c.utcOffsetS};
}

WrittenTime Record::WrittenAt(std::int64_t lineMs) const {
    if (clock.empty()) return {lineMs, format == RecordFormat::Csv ? utcOffsetS : 0};
    const auto after =
        std::upper_bound(clock.begin(), clock.end(), lineMs,
                         [](std::int64_t t, const ClockSegment& c) { return t < c.fromMs; });
    const ClockSegment& c = after == clock.begin() ? clock.front() : *(after - 1);
    return {lineMs - c.shiftMs, c.utcOffsetS};
}

RecordReader::RecordReader(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<RecordFormat> RecordReader::Format() const {
    if (!decided_) return std::nullopt;
    return format_;
}

ReadOutcome RecordReader::ReadAll(Record& record) {
    return ReadFrom(record, true);
}

ReadOutcome RecordReader::ReadMore(Record& record) {
    return ReadFrom(record, !started_);
}

ReadOutcome RecordReader::ReadFrom(Record& record, bool fresh) {
    const std::string name = "「" + Utf8(path_) + "」";
    ReadOutcome outcome;
    auto stop = [&](ReadStatus status, std::string message) {
        outcome.status = status;
        outcome.message = std::move(message);
        if (status == ReadStatus::Replaced || status == ReadStatus::Shortened ||
            status == ReadStatus::Gone) {
            stuck_ = status;
        }
        return outcome;
    };
    if (fresh) {
        record.Clear();
        started_ = true;
        decided_ = false;
        offset_ = 0;
        tailScanned_ = 0;
        lineNumber_ = 0;
        identity_.reset();
        stuck_.reset();
        columns_.clear();
        fieldCount_ = 0;
    } else if (stuck_) {
        switch (*stuck_) {
            case ReadStatus::Replaced:
                return stop(*stuck_, name + "は別のファイルに置き換えられました。");
            case ReadStatus::Shortened:
                return stop(*stuck_, name + "が読んだところより短くなりました。");
            default:
                return stop(*stuck_, name + "がなくなりました (移動または削除)。");
        }
    }

    RecordFile file;
    switch (file.Open(path_)) {
        case RecordFile::OpenResult::Opened:
            break;
        case RecordFile::OpenResult::Missing:
            if (identity_)
                return stop(ReadStatus::Gone, name + "がなくなりました (移動または削除)。");
            return stop(ReadStatus::Unreadable, name + "が見つかりません。");
        case RecordFile::OpenResult::Failed:
            return stop(ReadStatus::Unreadable, name + "を開けません (" + file.Error() + ")。");
    }
    std::uint64_t size = 0;
    FileIdentity identity;
    if (!file.Stat(size, identity)) {
        return stop(ReadStatus::Unreadable, name + "を読めません (" + file.Error() + ")。");
    }
    if (identity_ && identity != *identity_) {
        return stop(ReadStatus::Replaced, name + "は別のファイルに置き換えられました。");
    }
    if (size < offset_) {
        return stop(ReadStatus::Shortened, name + "が読んだところより短くなりました。");
    }
    identity_ = identity;

    if (!decided_) {
        std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSniffBytes)),
                         '\0');
        std::string error;
        const std::int64_t got = file.ReadAt(0, head.data(), head.size(), error);
        if (got < 0) return stop(ReadStatus::Unreadable, name + "を読めません (" + error + ")。");
        bytesRead_ += static_cast<std::uint64_t>(got);
        head.resize(static_cast<std::size_t>(got));
        bool whole = false;
        const std::string_view line = FirstLine(head, whole);
        const std::string notRecord = name + "は記録ファイル (ddd.csv, ddd.dat) ではありません";
        if (HasControlBytes(line)) return stop(ReadStatus::NotARecord, notRecord + "。");
        if (!whole) {
            if (head.size() >= kSniffBytes) return stop(ReadStatus::NotARecord, notRecord + "。");
            outcome.unfinishedBytes = head.size();
            outcome.message = head.empty() ? name + "は空です。最初の行を待っています。"
                                           : name + "の最初の行を待っています。";
            return outcome;
        }
        const auto format = SniffFormat(head);
        if (!format) {
            // A CSV header short of a column we need says which.
            if (const auto names = HeaderFields(line); names && names->size() > 1) {
                for (int c = 0; c < kRequiredColumns; ++c) {
                    const std::string_view want = kColumnNames[static_cast<std::size_t>(c)];
                    if (std::find(names->begin(), names->end(), want) == names->end()) {
                        return stop(
                            ReadStatus::NotARecord,
                            notRecord + " (見出しに列 " + std::string(want) + " がありません)。");
                    }
                }
            }
            return stop(ReadStatus::NotARecord, notRecord + "。");
        }
        format_ = *format;
        if (format_ == RecordFormat::Csv) {
            const auto names = HeaderFields(line);
            fieldCount_ = names->size();
            columns_.assign(kColumnNames.size(), -1);
            for (std::size_t c = 0; c < kColumnNames.size(); ++c) {
                const auto found = std::find(names->begin(), names->end(), kColumnNames[c]);
                if (found != names->end()) columns_[c] = static_cast<int>(found - names->begin());
            }
            offset_ = head.find('\n') + 1;
            lineNumber_ = 1;
        }
        decided_ = true;
    }
    record.format = format_;
    if (size == offset_) return outcome;

    if (size < tailScanned_) tailScanned_ = 0;  // cut inside the unfinished line: look again
    if (tailScanned_ > offset_) {
        // The unfinished line held no line end as far as it was looked at:
        // only what came after can end it, and only that is read.
        std::uint64_t lineEnd = 0;
        std::string error;
        if (!FindLineEnd(file, tailScanned_, size, lineEnd, bytesRead_, error)) {
            if (!error.empty()) {
                return stop(ReadStatus::Unreadable, name + "を読めません (" + error + ")。");
            }
            tailScanned_ = size;
            outcome.unfinishedBytes = size - offset_;
            return outcome;
        }
        if (lineEnd - offset_ >= kMaxRowBytes) {
            // Too long for a row: garbled, and not read again.
            if (record.badRows == 0) record.firstBadLine = lineNumber_ + 1;
            ++record.badRows;
            ++outcome.newBadRows;
            ++lineNumber_;
            offset_ = lineEnd + 1;
        }
        tailScanned_ = 0;
    }

    // The shares: one per thread, cut anywhere; each begins at a line start.
    const std::uint64_t bytes = size - offset_;
    unsigned threads = threads_ != 0 ? threads_ : std::min(8u, std::thread::hardware_concurrency());
    threads = std::max(1u, threads);
    const std::uint64_t shares =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, bytes / kBytesPerThread));
    std::vector<Chunk> chunks(static_cast<std::size_t>(shares));
    std::vector<std::uint64_t> cuts(chunks.size() + 1);
    for (std::size_t k = 0; k <= chunks.size(); ++k) cuts[k] = offset_ + bytes * k / shares;
    const RowParser parser(format_, columns_, fieldCount_);
    {
        std::vector<std::thread> workers;
        for (std::size_t k = 1; k < chunks.size(); ++k) {
            workers.emplace_back(
                [&, k] { ParseShare(file, parser, cuts[k], cuts[k + 1], size, true, chunks[k]); });
        }
        ParseShare(file, parser, cuts[0], cuts[1], size, false, chunks[0]);
        for (auto& w : workers) w.join();
    }
    // A share that began inside a row another share read on into (a quoted
    // line end) is read again from where that one stopped.
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        if (chunks[k - 1].noLineEnd) {
            // No line end after the previous share's last row: nothing more.
            bytesRead_ += chunks[k].bytesRead;
            chunks[k] = Chunk();
            chunks[k].begin = chunks[k].end = chunks[k - 1].end;
            chunks[k].noLineEnd = true;
            continue;
        }
        if (chunks[k].begin != chunks[k - 1].end) {
            bytesRead_ += chunks[k].bytesRead;
            chunks[k] = Chunk();
            ParseShare(file, parser, chunks[k - 1].end, std::max(chunks[k - 1].end, cuts[k + 1]),
                       size, false, chunks[k]);
        }
    }
    for (const Chunk& c : chunks) {
        if (c.failed)
            return stop(ReadStatus::Unreadable, name + "を読めません (" + c.error + ")。");
    }

    std::size_t addFrames = 0, addEvents = 0;
    for (const Chunk& c : chunks) {
        addFrames += c.value1.size();
        addEvents += c.events.size();
    }
    if (fresh) {
        record.frameTimeMs.reserve(addFrames);
        record.value1.reserve(addFrames);
        record.value2.reserve(addFrames);
    } else {
        Grow(record.frameTimeMs, addFrames);
        Grow(record.value1, addFrames);
        Grow(record.value2, addFrames);
    }
    Grow(record.events, addEvents);
    const std::uint64_t end = chunks.back().end;
    const std::size_t firstNewEvent = record.events.size();
    const std::size_t firstNewFrame = record.FrameCount();
    const bool noLineEnd = chunks.back().noLineEnd;
    // The time line goes on from the last row read.
    std::int64_t shift = record.clock.empty() ? 0 : record.clock.back().shiftMs;
    std::optional<std::int64_t> lastLine;
    if (!record.clock.empty()) {
        lastLine = record.frameTimeMs.empty() ? record.events.back().timeMs
                   : record.events.empty()
                       ? record.frameTimeMs.back()
                       : std::max(record.frameTimeMs.back(), record.events.back().timeMs);
    }
    // A row's written time onto the time line: time that goes back counts as
    // none, and a new shift or offset begins a clock segment.
    const auto place = [&](std::int64_t& t, int offset, std::size_t frame) {
        std::int64_t line = t + shift;
        if (lastLine && line < *lastLine) {
            shift += *lastLine - line;
            line = *lastLine;
        }
        auto& clock = record.clock;
        if (clock.empty() || clock.back().shiftMs != shift || clock.back().utcOffsetS != offset)
            clock.push_back({frame, line, shift, offset});
        lastLine = line;
        t = line;
    };
    for (Chunk& c : chunks) {
        bytesRead_ += c.bytesRead;
        const std::size_t before = record.FrameCount();
        if (format_ == RecordFormat::Dat) {
            for (std::size_t i = 0; i < c.value1.size(); ++i) {
                record.frameTimeMs.push_back(static_cast<std::int64_t>(before + i));
            }
            for (RecordEvent& e : c.events) e.frameIndex += before;
        } else {
            // Frames and events in the order of their rows.
            std::size_t ev = 0, change = 0;
            int offset = 0;
            const std::size_t n = c.times.size();
            for (std::size_t i = 0; i < n;) {
                for (; ev < c.events.size() && c.events[ev].frameIndex == i; ++ev) {
                    RecordEvent& e = c.events[ev];
                    e.frameIndex += before;
                    place(e.timeMs, e.written.utcOffsetS, e.frameIndex);
                }
                if (change < c.frameOffsets.size() && c.frameOffsets[change].first == i)
                    offset = c.frameOffsets[change++].second;
                place(c.times[i], offset, before + i);
                // On to the next event or change of offset: while the time
                // does not go back, each frame only moves by the shift.
                std::size_t stop = n;
                if (ev < c.events.size()) stop = std::min(stop, c.events[ev].frameIndex);
                if (change < c.frameOffsets.size())
                    stop = std::min(stop, c.frameOffsets[change].first);
                std::int64_t last = *lastLine;
                for (++i; i < stop; ++i) {
                    const std::int64_t line = c.times[i] + shift;
                    if (line < last) break;  // the clock went back: placed above
                    c.times[i] = last = line;
                }
                lastLine = last;
            }
            for (; ev < c.events.size(); ++ev) {
                RecordEvent& e = c.events[ev];
                e.frameIndex += before;
                place(e.timeMs, e.written.utcOffsetS, e.frameIndex);
            }
            record.frameTimeMs.insert(record.frameTimeMs.end(), c.times.begin(), c.times.end());
        }
        record.value1.insert(record.value1.end(), c.value1.begin(), c.value1.end());
        record.value2.insert(record.value2.end(), c.value2.begin(), c.value2.end());
        for (RecordEvent& e : c.events) record.events.push_back(std::move(e));
        if (c.bad > 0) {
            if (record.badRows == 0) record.firstBadLine = lineNumber_ + c.firstBadLine;
            record.badRows += c.bad;
            outcome.newBadRows += c.bad;
        }
        if (c.hasOffset) record.utcOffsetS = c.utcOffsetS;
        lineNumber_ += c.lines;
        c = Chunk();  // its memory back as soon as it is copied
    }
    offset_ = end;
    tailScanned_ = noLineEnd ? size : 0;
    outcome.unfinishedBytes = size - offset_;
    outcome.newFrames = record.FrameCount() - firstNewFrame;
    outcome.newEvents = record.events.size() - firstNewEvent;

    // The runs: a start row begins one; rows before any start row make one too.
    auto& runs = record.runs;
    std::size_t e = firstNewEvent;
    if (runs.empty() && (outcome.newFrames > 0 || outcome.newEvents > 0)) {
        const bool startsAtOnce = outcome.newEvents > 0 && record.events[0].frameIndex == 0 &&
                                  record.events[0].kind == EventKind::Start;
        if (!startsAtOnce) {
            RecordRun run;
            const bool eventFirst = outcome.newEvents > 0 && record.events[0].frameIndex == 0;
            run.startTimeMs = eventFirst ? record.events[0].timeMs : record.frameTimeMs[0];
            runs.push_back(std::move(run));
        }
    }
    for (; e < record.events.size(); ++e) {
        const RecordEvent& event = record.events[e];
        if (event.kind != EventKind::Start) continue;
        if (!runs.empty()) {
            runs.back().endFrame = event.frameIndex;
            runs.back().endEvent = e;
        }
        RecordRun run;
        run.firstFrame = event.frameIndex;
        run.firstEvent = e;
        run.startTimeMs = event.timeMs;
        run.port = event.detail;
        runs.push_back(std::move(run));
    }
    if (!runs.empty()) {
        runs.back().endFrame = record.FrameCount();
        runs.back().endEvent = record.events.size();
    }
    return outcome;
}

}  // namespace h8::workbench
