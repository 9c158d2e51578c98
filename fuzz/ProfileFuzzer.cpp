// Any bytes as a profile file, in any of the encodings the reader tells
// apart: reads must not fail, and a written value must read back as written
// while every other key keeps its value and the file its encoding.  The
// integer reader runs over the same value text.
//
// Input: byte 0 picks the section and key, byte 1 a byte-order mark put
// before the file (none, UTF-8, UTF-16LE, UTF-16BE) and a length for the
// cut of long values, then the value up to the first NUL (at most 64
// bytes), then the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ProfileText.h"

namespace {

using h8::settings::DetectEncoding;
using h8::settings::IsProfileBlank;
using h8::settings::ParseProfileInt;
using h8::settings::ProfileEncoding;
using h8::settings::ReadValue;
using h8::settings::WriteValue;

// Besides ASCII names: ゾ in Shift-JIS (its second byte is ']') and 設定 in
// UTF-8.
constexpr std::string_view kSections[] = {
    "COM", "set", "FORM", "", "a]b", "S T", "[x", "\x83\x5d", "\xe8\xa8\xad\xe5\xae\x9a"};
constexpr std::string_view kKeys[] = {"COMPORT", "ts",       "PIDLeft",     "", ";x", "k k",
                                      "x]",      "\x83\x41", "\xe6\xb8\xa9"};
static_assert(std::size(kSections) == std::size(kKeys));
constexpr std::string_view kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A value that reads back byte for byte: one line, no blanks at its ends and
// not wrapped in quotes.
bool IsPlain(std::string_view v) {
    if (v.find_first_of("\r\n") != std::string_view::npos) return false;
    if (!v.empty() && (IsProfileBlank(v.front()) || IsProfileBlank(v.back()))) return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return false;
    }
    return true;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckInteger(std::string_view text) {
    const auto n = static_cast<std::uint32_t>(ParseProfileInt(text));
    Check(static_cast<std::uint32_t>(ParseProfileInt(" \t\x01" + std::string(text))) == n);
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        Check(static_cast<std::uint32_t>(ParseProfileInt("-" + std::string(text))) == 0u - n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view section = kSections[std::uint8_t(in[0]) % std::size(kSections)];
    const std::string_view key = kKeys[(std::uint8_t(in[0]) / 16) % std::size(kKeys)];
    const std::string_view mark = kMarks[std::uint8_t(in[1]) % std::size(kMarks)];
    const std::size_t cutBytes = std::uint8_t(in[1]) / 4;
    std::string_view rest = in.substr(2);
    const std::size_t nul = rest.substr(0, 64).find('\0');
    const std::size_t valueLength =
        nul == std::string_view::npos ? std::min<std::size_t>(rest.size(), 64) : nul;
    const std::string_view value = rest.substr(0, valueLength);
    const std::string markedFile =
        std::string(mark) + std::string(rest.substr(std::min(rest.size(), valueLength + 1)));
    const std::string_view file = markedFile;
    CheckInteger(value);

    const std::optional<std::string> written = WriteValue(file, section, key, value);
    if (!written) {
        // Only a text the file's encoding cannot hold, or a write that would
        // make a file without a mark read by the other encoding's rules.
        const ProfileEncoding e = DetectEncoding(file);
        const bool marked = e != ProfileEncoding::Utf8 && e != ProfileEncoding::ShiftJis;
        Check(!IsAscii(value) || !IsAscii(section) || !IsAscii(key) || (!marked && !IsAscii(file)));
        return 0;
    }
    const std::string& after = *written;
    const ProfileEncoding before = DetectEncoding(file);
    if (before != ProfileEncoding::Utf8 && before != ProfileEncoding::ShiftJis) {
        Check(DetectEncoding(after) == before);
        Check(after.compare(0, mark.size(), mark) == 0);
    }
    const std::optional<std::string> read = ReadValue(after, section, key);
    Check(read.has_value());
    if (IsPlain(value)) {
        Check(*read == value);
        Check(WriteValue(after, section, key, value) == after);
    }
    // A cut value is the longest start of whole characters: a multi-byte
    // character is at most four bytes.
    const std::optional<std::string> cut = ReadValue(after, section, key, cutBytes);
    Check(cut.has_value() && read->compare(0, cut->size(), *cut) == 0);
    Check(read->size() <= cutBytes ? *cut == *read
                                   : cut->size() <= cutBytes && cut->size() + 3 >= cutBytes);

    // Keys beside the written one and the same key in other sections are
    // where a misplaced write would show.
    auto unchanged = [&](std::string_view s, std::string_view k) {
        if (SameName(s, section) && SameName(k, key)) return;
        Check(ReadValue(after, s, k) == ReadValue(file, s, k));
    };
    // On very large files the round trip alone is checked, so that a run
    // stays short under the sanitizers.
    if (file.size() > (1u << 20)) return 0;
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        unchanged(section, kKeys[i]);
        unchanged(kSections[i], key);
        unchanged(kSections[i], kKeys[(i + 1) % std::size(kKeys)]);
    }
    return 0;
}
