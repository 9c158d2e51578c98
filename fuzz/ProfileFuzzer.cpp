// Any bytes as a profile file: reads must not fail, and a written value must
// read back as written while every other key keeps its value.
//
// Input: byte 0 picks the section and key, then the value up to the first
// NUL (at most 64 bytes), then the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ProfileText.h"

namespace {

using h8::settings::IsProfileBlank;
using h8::settings::ReadValue;
using h8::settings::WriteValue;

constexpr std::string_view kSections[] = {"COM", "set", "FORM", "", "a]b", "S T", "[x"};
constexpr std::string_view kKeys[] = {"COMPORT", "ts", "PIDLeft", "", ";x", "k k", "x]"};
static_assert(std::size(kSections) == std::size(kKeys));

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view section = kSections[std::uint8_t(in[0]) % std::size(kSections)];
    const std::string_view key = kKeys[(std::uint8_t(in[0]) / 8) % std::size(kKeys)];
    std::string_view rest = in.substr(1);
    const std::size_t nul = rest.substr(0, 64).find('\0');
    const std::size_t valueLength =
        nul == std::string_view::npos ? std::min<std::size_t>(rest.size(), 64) : nul;
    const std::string_view value = rest.substr(0, valueLength);
    const std::string_view file = rest.substr(std::min(rest.size(), valueLength + 1));

    const std::string after = WriteValue(file, section, key, value);
    const std::optional<std::string> read = ReadValue(after, section, key);
    Check(read.has_value());
    if (IsPlain(value)) {
        Check(*read == value);
        Check(WriteValue(after, section, key, value) == after);
    }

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
