/*
 * Turns a byte range of a record file into a Chunk: frames as columns, the rarer events beside
 * them, and counts of lines and bad rows. ParseShare reads the range block by block and hands each
 * row start to RowParser, which splits a csv row into fields or scans a dat line, then appends to
 * the Chunk. A row cut off by the end of the buffer changes nothing and is tried again once more
 * bytes are behind it. HeaderFields and IsDatLine put a single line through the same splitter and
 * parser, so a header or first line is judged by the rules the rows are read by.
 */
#include "workbench/RecordRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "workbench/RecordText.h"

namespace h8::workbench::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A longer row is still counted to its end, but the fields past this number are not stored: 70
// fields give count 70 and 64 usable entries. So a count must be checked before the entries are
// read.
constexpr std::size_t kMaxFields = 64;

// The view points into the caller's buffer and is valid only until those bytes are moved or
// overwritten. What outlives the row has to be copied, as FieldText does.
struct Field {
    std::string_view text;  // inside the quotes, doubled quotes still doubled
    bool quoted = false;
};

// Copies the field and makes each doubled quote one: a""b becomes a"b. Unquoted text, or text
// without a quote in it, is copied as it stands.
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
    // A carriage return does not stop the run: one in the middle of a field stays in its text, and
    // only one directly before the line end is cut off afterwards.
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
    // The row's own line end; line breaks inside quoted fields are added below, so that line
    // numbers stay those of the file.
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
                    // With this many bytes behind the row start and no closing quote, waiting is
                    // given up; otherwise one stray quote would hold back the rest of the file.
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
            // A closing quote beyond the limit is treated like a missing one, so the verdict does
            // not depend on how much of the file happens to be in the buffer.
            if (garbled || static_cast<std::size_t>(q - p) >= kMaxRowBytes) {
                garbled = true;
                break;
            }
            f.text = std::string_view(inner, static_cast<std::size_t>(q - inner));
            lineEnds += static_cast<std::uint64_t>(std::count(f.text.begin(), f.text.end(), '\n'));
            ++q;  // the closing quote
            // A carriage return as the last byte may be half of a line end, so the row waits. One
            // followed by anything but a line feed is left in place and makes the row garbled just
            // below.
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
                // The scan goes on after the quote to find where the row ends; the mark is kept
                // and turns the result into Garbled there.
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
    // Only the first line is given up. After 1,"2 with no closing quote in reach, the next line is
    // read as a row of its own.
    next = lf + 1;
    // Set back to one, since the line breaks counted inside quotes lie in lines that will be read
    // again.
    lineEnds = 1;
    return Split::Garbled;
}

// Exact comparison, case included. The frame event is not among these: CsvRow takes frame rows
// before asking for a kind.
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

// A bad row counts once however many lines it spans, while `lines` moves on by all of them. The
// first bad line is numbered from 1 within this chunk: after 4 lines taken it is 5. It must be set
// before `lines` grows.
void CountBad(Chunk& out, std::uint64_t lineEnds) {
    if (out.bad == 0) out.firstBadLine = out.lines + 1;
    ++out.bad;
    out.lines += lineEnds;
}

class RowParser {
  public:
    RowParser(RecordFormat format, const std::vector<int>& columns, std::size_t fieldCount)
        : format_(format), columns_(columns), fieldCount_(fieldCount) {}

    // Taken means the row is passed and `next` is set, whether it was kept, blank or bad.
    // Incomplete leaves the chunk untouched, so the same row can be handed in again with more
    // bytes.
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

    // An absent column reads as empty text. Call it only after the field count has been matched:
    // the array is not cleared between rows, and entries past the count still hold an earlier
    // row's views.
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
            // Only a truly empty line passes here; a lone pair of quotes is a quoted field and
            // counts as bad.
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
            // Both values are parsed before anything is appended, so a bad row cannot leave the
            // three columns with different lengths.
            std::int32_t v1 = 0, v2 = 0;
            if (!ParseInt32(At(fields_, kValue1), v1) || !ParseInt32(At(fields_, kValue2), v2)) {
                Bad(out, lineEnds);
                return Step::Taken;
            }
            // One entry per change of offset, not per frame: three frames at 32400 and then one at
            // 36000 give (0, 32400) and (3, 36000). The index is that of the first frame with the
            // offset, taken before the frame is appended.
            if (out.frameOffsets.empty() || out.frameOffsets.back().second != offset)
                out.frameOffsets.emplace_back(out.times.size(), offset);
            out.times.push_back(*time);
            out.value1.push_back(v1);
            out.value2.push_back(v2);
        } else {
            RecordEvent e;
            e.kind = KindOf(event);
            // Still the written time, the same as in `written`; clocks that went back are not
            // looked at here.
            e.timeMs = *time;
            e.written = {*time, offset};
            // Counted from the start of this chunk, not of the record.
            e.frameIndex = out.times.size();
            // The column is known to exist here, because an absent one would have read as empty
            // and been refused above.
            e.name = FieldText(fields_[static_cast<std::size_t>(columns_[kEvent])]);
            e.setTemperature = e.pGain = e.iGain = e.dGain = kNaN;
            // The event is appended only after its numbers are read, so a set row with a bad
            // number leaves nothing but the bad count.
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
        // Reached by kept rows only, so the offset is that of the last good row, frame or event.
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
        // Skips blanks and says whether there were any: they are required between the two numbers
        // and optional around them.
        auto blanks = [&] {
            const char* from = q;
            while (q < stop && (*q == ' ' || *q == '\t')) ++q;
            return q > from;
        };
        // Only cuts out the sign and digits; ParseInt32 judges the piece, so a missing number
        // reaches it as empty text.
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
        // The order of the && chain moves `q` along the line, and the comma drops the last answer
        // because trailing blanks are optional. "12 34" ends at `stop` and is kept; "12 34 56"
        // leaves `q` before the 56 and is bad.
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
    // A reference: the vector must outlive the parser.
    const std::vector<int>& columns_;
    std::size_t fieldCount_;
    std::array<Field, kMaxFields> fields_{};
    DateMemo memo_;
};

}  // namespace

// Takes the rows that start in [from, until), the last one whole even if it ends later. With from
// 100 and until 200, a row in bytes 195 to 229 is read to its end and `end` becomes 230; a seeking
// share from 200 then looks for a line end from 199 and begins at 230 too. Nothing at or past
// `size` is read. Each call has its own parser and buffer.
void ParseShare(const RecordFile& file, const RowLayout& layout, std::uint64_t from,
                std::uint64_t until, std::uint64_t size, bool seek, Chunk& out) {
    RowParser parser(layout.format, *layout.columns, layout.fieldCount);
    // A block, or all there is when less (a followed row: a few dozen bytes),
    // left unset: it is read into before it is looked at.
    const std::uint64_t first = seek && from > 0 ? from - 1 : from;
    // The added byte keeps the buffer from being empty when nothing is left to read. A block has
    // to be longer than kMaxRowBytes, or an unfinished row could fill it and leave no room for its
    // end.
    const std::size_t capacity = static_cast<std::size_t>(
        std::min<std::uint64_t>(kBlockBytes, size - std::min(size, first) + 1));
    const std::unique_ptr<char[]> storage(new char[capacity]);
    const std::span<char> buffer(storage.get(), capacity);
    std::uint64_t base = from;  // the file offset of buffer[0]
    std::size_t have = 0;
    // Appends behind the bytes already held. It also gives false when the buffer is full, and only
    // a read error sets `failed`.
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
                // No line starts in what is left, so the share is empty.
                out.begin = out.end = base + have;
                return;
            }
            const char* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', have));
            if (lf != nullptr) {
                // If the byte before `from` is itself a line end, this is 1 and the share begins
                // exactly at `from`.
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
    // 3000 bytes of csv reserve 3000 / 30 + 16 = 116 rows. Where the first line start lies past
    // `until`, the clamp makes the difference 0 instead of wrapping round.
    out.times.reserve(most);
    out.value1.reserve(most);
    out.value2.reserve(most);
    bool more = true;
    for (;;) {
        while (true) {
            // The row's start decides, not its end, so a row crossing `until` is finished here.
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
        // An incomplete row can still hold line ends, inside an open quoted field. Only a line
        // without any is thrown away as too long below.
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
                    // The end is set back to the start of the long line: it is not counted yet,
                    // and stays unfinished until its line end comes.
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
        // The last fill brought nothing and the row is still incomplete, so it cannot be finished
        // in this read.
        if (!more) {
            // Claimed only when the tail was searched right up to `size`; an open quoted field
            // with a line end in it, a short read or an error leaves it false.
            out.noLineEnd = !lineEnded && !out.failed && base + have == size;
            break;
        }
        // Keep the unfinished row, read on behind it.
        std::memmove(buffer.data(), buffer.data() + at, have - at);
        // The file position of the row does not change, only how it is split: base 1000, at 300,
        // have 420 become 1300, 0 and 120, and the next fill reads from 1420.
        base += at;
        have -= at;
        at = 0;
        // Even when this brings nothing, the loop goes round once more and stops at the check of
        // `more`.
        more = fill();
        if (out.failed) break;
    }
    out.end = base + at;  // the rest waits for its line end
}

// Looks for the next line feed byte, quotes disregarded, and gives the offset of that byte itself,
// not of the one after it. `from` must not be past `size`, since the difference is unsigned. False
// means none was found or the read failed; `bytesRead` grows by what was read in either case.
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

// Expects the line without its line end, and adds one to a copy because the splitter calls a row
// without it Incomplete. More than kMaxFields names are refused, as those past the limit were
// never stored. The fields point into the local copy, so the names are copied out before it goes.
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

// True for exactly one good row. A blank line is not bad but adds no value either, so the size
// check is what refuses it. The empty column list is not looked at for dat lines.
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

}  // namespace h8::workbench::detail
