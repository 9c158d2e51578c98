#include "settings/ProfileText.h"

#include <cstddef>

#include "settings/ShiftJisText.h"

namespace h8::settings {
namespace {

using Byte = unsigned char;
constexpr std::size_t kNpos = std::string_view::npos;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kNewLine = "\r\n";

bool IsContinuation(char c) {
    return (static_cast<Byte>(c) & 0xC0) == 0x80;
}

// How a text falls into characters.  In Shift-JIS a lead byte takes the next
// byte only when that is a trail byte, as Windows reads it; before anything
// else (a line break, a blank, '=') it stands alone.  In UTF-8 every byte of
// a multi-byte character is 0x80 or above, so the delimiters, blanks and
// letters that the rules look at are whole characters when the bytes are
// taken one by one.
struct Chars {
    bool shiftJis = false;

    std::size_t Length(std::string_view s, std::size_t i) const {
        return shiftJis && IsShiftJisLead(s[i]) && i + 1 < s.size() && IsShiftJisTrail(s[i + 1])
                   ? 2
                   : 1;
    }
};

// Where the characters that the rules look at lie in a text.
struct Span {
    std::size_t first = kNpos;      // first non-blank character
    std::size_t end = 0;            // one past the last non-blank character
    std::size_t lastStart = kNpos;  // where the last non-blank character starts
    std::size_t eq = kNpos;         // first '='
    std::size_t close = kNpos;      // last ']'
    bool lineBreak = false;         // holds a CR or LF
    bool unfinished = false;        // ends with a Shift-JIS lead byte alone
};

Span Scan(std::string_view s, Chars chars) {
    Span sp;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = chars.Length(s, i);
        const char c = s[i];
        if (len == 2 || !IsProfileBlank(c)) {
            if (sp.first == kNpos) sp.first = i;
            sp.end = i + len;
            sp.lastStart = i;
        }
        if (len == 1) {
            if (c == '=' && sp.eq == kNpos) sp.eq = i;
            if (c == ']') sp.close = i;
            if (c == '\r' || c == '\n') sp.lineBreak = true;
        }
        i += len;
    }
    sp.unfinished = chars.shiftJis && sp.lastStart != kNpos && sp.end - sp.lastStart == 1 &&
                    IsShiftJisLead(s[sp.lastStart]);
    return sp;
}

std::string_view Trim(std::string_view s, Chars chars) {
    const Span sp = Scan(s, chars);
    return sp.first == kNpos ? std::string_view() : s.substr(sp.first, sp.end - sp.first);
}

struct Line {
    std::size_t begin;  // first byte of the line
    std::size_t end;    // one past its last byte before the line break
    std::size_t next;   // first byte of the following line
};

// Lines end at CR, LF or CR LF.
Line LineAt(std::string_view bytes, std::size_t begin, Chars chars) {
    std::size_t brk = begin;
    if (chars.shiftJis) {
        while (brk < bytes.size() && bytes[brk] != '\r' && bytes[brk] != '\n') {
            brk += chars.Length(bytes, brk);
        }
    } else {
        brk = bytes.find_first_of("\r\n", begin);
    }
    if (brk >= bytes.size()) return {begin, bytes.size(), bytes.size()};
    const bool crlf = bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n';
    return {begin, brk, brk + (crlf ? 2 : 1)};
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only single-byte letters fold; the second byte of a Shift-JIS character
// is compared as it is.
bool SameName(std::string_view a, std::string_view b, Chars chars) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t len = chars.Length(a, i);
        if (len == 2) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
        } else if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
        i += len;
    }
    return true;
}

enum class Kind { Other, Header, Key };

// What one line is.  For a header `name` is the section; for a key line
// `name` is the key and `eq` the offset of its first '=' in the line.
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::size_t eq = 0;
    bool blank = true;
};

Parsed Parse(std::string_view line, Chars chars) {
    const Span sp = Scan(line, chars);
    if (sp.first == kNpos) return {};
    if (line[sp.first] == '[' && sp.close != kNpos) {
        const std::string_view inside = line.substr(sp.first + 1, sp.close - sp.first - 1);
        return {Kind::Header, Trim(inside, chars), 0, false};
    }
    if (sp.eq == kNpos) return {Kind::Other, {}, 0, false};
    return {Kind::Key, Trim(line.substr(0, sp.eq), chars), sp.eq, false};
}

std::string_view Unquote(std::string_view v, Chars chars) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front() &&
        Scan(v, chars).lastStart == v.size() - 1) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF);
// without `allowC1` also none of the C1 controls U+0080-U+009F, which a text
// editor never writes but which a Shift-JIS text can look like.
bool IsUtf8(std::string_view s, bool allowC1) {
    for (std::size_t i = 0; i < s.size();) {
        const Byte b = static_cast<Byte>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        Byte lo = 0x80;
        Byte hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            if (b == 0xC2 && !allowC1) lo = 0xA0;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i < len) return false;
        const Byte second = static_cast<Byte>(s[i + 1]);
        if (second < lo || second > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if (!IsContinuation(s[i + k])) return false;
        }
        i += len;
    }
    return true;
}

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<Byte>(c) >= 0x80) return false;
    }
    return true;
}

// Whether the Shift-JIS and the byte-wise reading find the same delimiters:
// no lead byte takes an ASCII byte into its character.
bool ReadsAlikeEitherWay(std::string_view s) {
    const Chars sjis{true};
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = sjis.Length(s, i);
        if (len == 2 && static_cast<Byte>(s[i + 1]) < 0x80) return false;
        i += len;
    }
    return true;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 code units as UTF-8, an unpaired surrogate kept in the same
// three-byte form as any other unit, so that the conversion back gives the
// very same units.
std::string Utf16ToText(std::string_view units, bool bigEndian) {
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const Byte a = static_cast<Byte>(units[i]);
        const Byte b = static_cast<Byte>(units[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(units.size() * 3 / 2);
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < units.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// One character of a text made by Utf16ToText (or valid UTF-8): its code
// point and length; anything else reads as U+FFFD, one byte long.
std::uint32_t DecodeAt(std::string_view s, std::size_t i, std::size_t& len) {
    const Byte b = static_cast<Byte>(s[i]);
    len = 1;
    if (b < 0x80) return b;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0xFFFD;
    }
    if (s.size() - i < n) return 0xFFFD;
    for (std::size_t k = 1; k < n; ++k) {
        if (!IsContinuation(s[i + k])) return 0xFFFD;
        cp = cp << 6 | (static_cast<Byte>(s[i + k]) & 0x3F);
    }
    len = n;
    return cp;
}

std::string TextToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        const std::uint32_t cp = DecodeAt(text, i, len);
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
        i += len;
    }
    return out;
}

// A value of a UTF-16 file as valid UTF-8: unpaired surrogates become U+FFFD.
std::string ToValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        const std::uint32_t cp = DecodeAt(text, i, len);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += kReplacement;
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

// The file's text after its byte-order mark, in the form the rules read.
class Decoded {
  public:
    explicit Decoded(std::string_view file) : file_(file) {
        if (file.starts_with(kUtf8Mark)) {
            encoding_ = ProfileEncoding::Utf8Bom;
            mark_ = kUtf8Mark.size();
        } else if (file.starts_with(kUtf16LeMark) || file.starts_with(kUtf16BeMark)) {
            const bool bigEndian = file.starts_with(kUtf16BeMark);
            encoding_ = bigEndian ? ProfileEncoding::Utf16Be : ProfileEncoding::Utf16Le;
            mark_ = 2;
            std::string_view units = file.substr(mark_);
            tail_ = units.substr(units.size() & ~std::size_t{1});
            units.remove_suffix(tail_.size());
            converted_ = Utf16ToText(units, bigEndian);
        } else {
            encoding_ = IsUtf8(file, false) ? ProfileEncoding::Utf8 : ProfileEncoding::ShiftJis;
        }
    }

    ProfileEncoding Encoding() const { return encoding_; }
    bool Utf16() const {
        return encoding_ == ProfileEncoding::Utf16Le || encoding_ == ProfileEncoding::Utf16Be;
    }
    bool HasMark() const { return mark_ != 0; }
    Chars FileChars() const { return {encoding_ == ProfileEncoding::ShiftJis}; }
    std::string_view Text() const {
        return Utf16() ? std::string_view(converted_) : file_.substr(mark_);
    }

    // The whole file again, with `text` in place of the old text.
    std::string Encode(std::string_view text) const {
        std::string out(file_.substr(0, mark_));
        if (Utf16()) {
            out += TextToUtf16(text, encoding_ == ProfileEncoding::Utf16Be);
            out += tail_;
        } else {
            out += text;
        }
        return out;
    }

  private:
    std::string_view file_;
    ProfileEncoding encoding_ = ProfileEncoding::Utf8;
    std::size_t mark_ = 0;
    std::string converted_;  // the text of a UTF-16 file
    std::string_view tail_;  // an odd last byte of a UTF-16 file, kept as it is
};

// The longest start of `s` of at most `maxBytes` bytes that ends on a whole
// character.
std::size_t WholeCharacters(std::string_view s, std::size_t maxBytes, Chars chars) {
    if (s.size() <= maxBytes) return s.size();
    if (chars.shiftJis) {
        std::size_t i = 0;
        while (i < s.size()) {
            const std::size_t len = chars.Length(s, i);
            if (i + len > maxBytes) break;
            i += len;
        }
        return i;
    }
    std::size_t cut = maxBytes;
    if (IsContinuation(s[cut])) {
        std::size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && IsContinuation(s[lead])) --lead;
        std::size_t len = 0;
        DecodeAt(s, lead, len);
        if (!IsContinuation(s[lead]) && lead + len > cut) cut = lead;
    }
    return cut;
}

std::size_t FirstLineBreak(std::string_view s, Chars chars) {
    for (std::size_t i = 0; i < s.size(); i += chars.Length(s, i)) {
        if (s[i] == '\r' || s[i] == '\n') return i;
    }
    return s.size();
}

// Whether the last line of a non-empty text ends with a line break, one that
// is no second byte of a Shift-JIS character.
bool EndsWithLineBreak(std::string_view s, Chars chars) {
    if (s.empty() || (s.back() != '\r' && s.back() != '\n')) return false;
    if (!chars.shiftJis) return true;
    std::size_t i = 0;
    while (i + 1 < s.size()) i += chars.Length(s, i);
    return i == s.size() - 1;
}

// Where `key` stands in the first section named `section`: its line when
// found, and either way the end of the section's last line that is not
// blank, where a new key goes (kNpos when the section has no such line or
// is not there).
struct KeyPlace {
    bool found = false;
    Line line{};         // the key's line
    std::size_t eq = 0;  // the '=' in it, from the line's start
    std::size_t insertAt = kNpos;
    bool lastHasBreak = false;  // whether the line ending at `insertAt` has a line break
};

KeyPlace FindKey(std::string_view text, std::string_view section, std::string_view key,
                 Chars chars) {
    KeyPlace place;
    bool inSection = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Line l = LineAt(text, pos, chars);
        pos = l.next;
        if (l.begin == l.end) continue;
        const Parsed p = Parse(text.substr(l.begin, l.end - l.begin), chars);
        if (p.kind == Kind::Header) {
            // Only the first section of a name counts.
            if (inSection) break;
            inSection = SameName(p.name, section, chars);
        } else if (p.kind == Kind::Key && inSection && SameName(p.name, key, chars)) {
            place.found = true;
            place.line = l;
            place.eq = p.eq;
            return place;
        }
        if (inSection && !p.blank) {
            place.insertAt = l.next;
            place.lastHasBreak = l.next != l.end;
        }
    }
    return place;
}

}  // namespace

bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

ProfileEncoding DetectEncoding(std::string_view fileBytes) {
    return Decoded(fileBytes).Encoding();
}

std::optional<std::string> ReadValue(std::string_view fileBytes, std::string_view section,
                                     std::string_view key, std::size_t maxBytes) {
    const Decoded decoded(fileBytes);
    const std::string_view text = decoded.Text();
    const Chars chars = decoded.FileChars();
    const KeyPlace place = FindKey(text, Trim(section, chars), Trim(key, chars), chars);
    if (!place.found) return std::nullopt;
    const std::string_view line = text.substr(place.line.begin, place.line.end - place.line.begin);
    const std::string_view raw = Unquote(Trim(line.substr(place.eq + 1), chars), chars);
    std::string value = decoded.Utf16() ? ToValidUtf8(raw) : std::string(raw);
    value.resize(WholeCharacters(value, maxBytes, chars));
    return value;
}

std::optional<std::string> WriteValue(std::string_view fileBytes, std::string_view section,
                                      std::string_view key, std::string_view value) {
    const Decoded decoded(fileBytes);
    const std::string_view text = decoded.Text();
    Chars chars = decoded.FileChars();
    const bool unmarked = !decoded.HasMark();
    if (unmarked && IsAscii(fileBytes)) {
        // An ASCII file reads the same either way; the new texts decide.
        const std::string_view firstLine = value.substr(0, value.find_first_of("\r\n"));
        chars.shiftJis =
            !(IsUtf8(section, false) && IsUtf8(key, false) && IsUtf8(firstLine, false));
    }

    section = Trim(section, chars);
    key = Trim(key, chars);
    value = value.substr(0, FirstLineBreak(value, chars));
    while (!value.empty() && IsProfileBlank(value.front())) value.remove_prefix(1);
    const Span sectionSpan = Scan(section, chars);
    const Span keySpan = Scan(key, chars);
    if (sectionSpan.lineBreak || keySpan.lineBreak || keySpan.eq != kNpos ||
        (!key.empty() && key.front() == '[')) {
        return std::nullopt;
    }
    if (chars.shiftJis) {
        // A lone lead byte at the end of the section name would take the ']'
        // after it; '=', blanks and line breaks are no trail bytes, so a key
        // or value may end in one.
        if (sectionSpan.unfinished) return std::nullopt;
    } else if (!IsUtf8(section, !unmarked) || !IsUtf8(key, !unmarked) ||
               !IsUtf8(value, !unmarked)) {
        return std::nullopt;
    }

    std::string out;
    const KeyPlace place = FindKey(text, section, key, chars);
    const std::size_t insertAt = place.insertAt;
    const bool lastHasBreak = place.lastHasBreak;
    if (place.found) {
        // Replace only the value, keeping the blanks around it.
        const Line& l = place.line;
        const std::size_t after = l.begin + place.eq + 1;
        const Span v = Scan(text.substr(after, l.end - after), chars);
        const std::size_t vb = v.first == kNpos ? l.end : after + v.first;
        const std::size_t ve = v.first == kNpos ? l.end : after + v.end;
        out.reserve(text.size() - (ve - vb) + value.size());
        out.append(text.substr(0, vb));
        out.append(value);
        out.append(text.substr(ve));
    } else {
        const std::string keyLine =
            std::string(key) + "=" + std::string(value) + std::string(kNewLine);
        if (insertAt != kNpos) {
            out.reserve(text.size() + keyLine.size() + kNewLine.size());
            out.append(text.substr(0, insertAt));
            if (!lastHasBreak) out.append(kNewLine);
            out.append(keyLine);
            out.append(text.substr(insertAt));
        } else {
            out.reserve(text.size() + section.size() + keyLine.size() + 6);
            out.append(text);
            if (!text.empty() && !EndsWithLineBreak(text, chars)) out.append(kNewLine);
            out.append("[").append(section).append("]").append(kNewLine);
            out.append(keyLine);
        }
    }

    // Without a mark the bytes alone tell the encoding: a write must not turn
    // the file into one that reads by the other rule and so differently.
    if (unmarked && IsUtf8(out, false) == chars.shiftJis && !ReadsAlikeEitherWay(out)) {
        return std::nullopt;
    }
    return decoded.Encode(out);
}

std::int32_t ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<Byte>(text[i]) <= ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char p = text[i + 1];
        base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
        if (base != 10) i += 2;
    }
    std::uint32_t n = 0;  // unsigned, so the sum wraps modulo 2^32
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit = 99;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        if (c >= 'a' && c <= 'z') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'Z') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        if (digit >= base) break;
        n = n * base + digit;
    }
    if (negative) n = 0u - n;
    return static_cast<std::int32_t>(n);
}

}  // namespace h8::settings
