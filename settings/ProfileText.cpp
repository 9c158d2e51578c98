#include "settings/ProfileText.h"

#include <cstddef>

namespace h8::settings {
namespace {

struct Line {
    std::size_t begin;  // first byte of the line
    std::size_t end;    // one past its last byte before the line break
    std::size_t next;   // first byte of the following line
};

// Lines end at CR, LF or CR LF.
Line LineAt(std::string_view bytes, std::size_t begin) {
    const std::size_t brk = bytes.find_first_of("\r\n", begin);
    if (brk == std::string_view::npos) return {begin, bytes.size(), bytes.size()};
    const bool crlf = bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n';
    return {begin, brk, brk + (crlf ? 2 : 1)};
}

std::string_view Trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsProfileBlank(s[b])) ++b;
    while (e > b && IsProfileBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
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
};

Parsed Parse(std::string_view line) {
    const std::string_view t = Trim(line);
    if (!t.empty() && t.front() == '[') {
        const std::size_t close = t.rfind(']');
        if (close != std::string_view::npos) {
            return {Kind::Header, Trim(t.substr(1, close - 1)), 0};
        }
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    return {Kind::Key, Trim(line.substr(0, eq)), eq};
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

constexpr std::string_view kNewLine = "\r\n";

}  // namespace

bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

std::optional<std::string> ReadValue(std::string_view fileBytes, std::string_view section,
                                     std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    for (std::size_t pos = 0; pos < fileBytes.size();) {
        const Line l = LineAt(fileBytes, pos);
        pos = l.next;
        if (l.begin == l.end) continue;
        const std::string_view text = fileBytes.substr(l.begin, l.end - l.begin);
        const Parsed p = Parse(text);
        if (p.kind == Kind::Header) {
            // Only the first section of a name counts.
            if (inSection) return std::nullopt;
            inSection = SameName(p.name, section);
        } else if (p.kind == Kind::Key && inSection && SameName(p.name, key)) {
            return std::string(Unquote(Trim(text.substr(p.eq + 1))));
        }
    }
    return std::nullopt;
}

std::string WriteValue(std::string_view fileBytes, std::string_view section, std::string_view key,
                       std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (HasLineBreak(section) || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
        (!key.empty() && key.front() == '[')) {
        return std::string(fileBytes);
    }
    value = value.substr(0, value.find_first_of("\r\n"));
    while (!value.empty() && IsProfileBlank(value.front())) value.remove_prefix(1);

    std::string out;
    bool inSection = false;
    bool lastHasBreak = false;  // whether the line ending at `insertAt` has a line break
    std::size_t insertAt = std::string_view::npos;
    for (std::size_t pos = 0; pos < fileBytes.size();) {
        const Line l = LineAt(fileBytes, pos);
        pos = l.next;
        if (l.begin == l.end) continue;
        const std::string_view text = fileBytes.substr(l.begin, l.end - l.begin);
        const Parsed p = Parse(text);
        if (p.kind == Kind::Header) {
            if (inSection) break;
            inSection = SameName(p.name, section);
        } else if (p.kind == Kind::Key && inSection && SameName(p.name, key)) {
            // Replace only the value, keeping the blanks around it.
            std::size_t vb = l.begin + p.eq + 1;
            std::size_t ve = l.end;
            while (vb < ve && IsProfileBlank(fileBytes[vb])) ++vb;
            while (ve > vb && IsProfileBlank(fileBytes[ve - 1])) --ve;
            out.reserve(fileBytes.size() - (ve - vb) + value.size());
            out.append(fileBytes.substr(0, vb));
            out.append(value);
            out.append(fileBytes.substr(ve));
            return out;
        }
        if (inSection && !Trim(text).empty()) {
            insertAt = l.next;
            lastHasBreak = l.next != l.end;
        }
    }

    const std::string keyLine = std::string(key) + "=" + std::string(value) + std::string(kNewLine);
    if (insertAt != std::string_view::npos) {
        out.reserve(fileBytes.size() + keyLine.size() + kNewLine.size());
        out.append(fileBytes.substr(0, insertAt));
        if (!lastHasBreak) out.append(kNewLine);
        out.append(keyLine);
        out.append(fileBytes.substr(insertAt));
        return out;
    }
    out.reserve(fileBytes.size() + section.size() + keyLine.size() + 6);
    out.append(fileBytes);
    if (!out.empty() && out.back() != '\r' && out.back() != '\n') out.append(kNewLine);
    out.append("[").append(section).append("]").append(kNewLine);
    out.append(keyLine);
    return out;
}

}  // namespace h8::settings
