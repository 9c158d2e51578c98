#include "settings/IniFile.h"

#include <cstdio>
#include <limits>

#include "settings/AtomicFile.h"
#include "settings/Keys.h"
#include "settings/ProfileText.h"

namespace h8::settings {
namespace {

// The reader's buffer holds 2,600 bytes with the closing NUL.
constexpr std::size_t kMaxValueBytes = 2599;

std::optional<std::string> Lookup(const std::filesystem::path& path, const std::string& section,
                                  const std::string& key) {
    const FileBytes file = ReadWholeFile(path);
    if (file.status != FileBytes::Status::Ok) return std::nullopt;
    return ReadValue(file.bytes, section, key);
}

void LogWriteFailure(const std::filesystem::path& path, const std::string& why) {
    std::fprintf(stderr, "H8 Monitor: cannot write %s: %s\n", path.c_str(), why.c_str());
}

}  // namespace

std::int32_t ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsProfileBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate the magnitude as negative so INT32_MIN fits; saturate.
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 - (text[i] - '0');
        if (n < kMin) n = kMin;
    }
    if (!negative) n = -n;
    if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n);
}

std::string IniFile::GetIniString(const std::string& section, const std::string& key) const {
    std::optional<std::string> v = Lookup(iniPath_, section, key);
    if (!v) return keys::kMissing;
    if (v->size() > kMaxValueBytes) v->resize(kMaxValueBytes);
    // The text ends at its first NUL, as a C string would.
    const std::size_t nul = v->find('\0');
    if (nul != std::string::npos) v->resize(nul);
    return *v;
}

std::int32_t IniFile::GetIniInt(const std::string& section, const std::string& key,
                                std::int16_t def) const {
    const std::optional<std::string> v = Lookup(iniPath_, section, key);
    return v ? ParseProfileInt(*v) : def;
}

std::int16_t IniFile::GetIniInt16(const std::string& section, const std::string& key,
                                  std::int16_t def) const {
    const std::int32_t v = GetIniInt(section, key, def);
    if (v < std::numeric_limits<std::int16_t>::min() ||
        v > std::numeric_limits<std::int16_t>::max()) {
        return def;
    }
    return static_cast<std::int16_t>(v);
}

void IniFile::PutIniString(const std::string& section, const std::string& key,
                           const std::string& value) const {
    const FileBytes file = ReadWholeFile(iniPath_);
    if (file.status == FileBytes::Status::Failed) {
        // Writing now would lose what the file holds.
        LogWriteFailure(iniPath_, file.error);
        return;
    }
    const std::string next = WriteValue(file.bytes, section, key, value);
    if (next == file.bytes) return;  // same value again: leave the file alone
    std::string error;
    if (!ReplaceFileContents(iniPath_, next, error)) LogWriteFailure(iniPath_, error);
}

}  // namespace h8::settings
