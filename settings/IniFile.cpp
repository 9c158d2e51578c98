#include "settings/IniFile.h"

#include <algorithm>
#include <limits>

#include "platform/Diagnostics.h"
#include "settings/AtomicFile.h"
#include "settings/Mon0Ini.h"
#include "settings/ProfileText.h"
#include "settings/ShiftJisText.h"

namespace h8::settings {
namespace {

// The reader's buffer holds 2,600 bytes with the closing NUL.
constexpr std::size_t kMaxValueBytes = 2599;

// The value as the platform's reader copies it into its buffer: whole
// characters up to the buffer's size, ending at a NUL.
// `encoding`, when given, gets the encoding the file was read in.
std::optional<std::string> Lookup(const std::filesystem::path& path, const std::string& section,
                                  const std::string& key, ProfileEncoding* encoding = nullptr) {
    const FileBytes file = ReadWholeFile(path);
    if (file.status != FileBytes::Status::Ok) return std::nullopt;
    std::optional<std::string> v = ReadValue(file.bytes, section, key, kMaxValueBytes);
    if (v) v->resize(std::min(v->size(), v->find('\0')));
    if (v && encoding != nullptr) *encoding = DetectEncoding(file.bytes);
    return v;
}

void LogWriteFailure(const std::filesystem::path& path, const std::string& why) {
    platform::Diagnose("cannot write " + path.string() + ": " + why);
}

}  // namespace

std::string IniFile::GetIniString(const std::string& section, const std::string& key) const {
    const std::optional<std::string> v = Lookup(iniPath_, section, key);
    return v ? *v : keys::kMissing;
}

std::string IniFile::GetIniText(const std::string& section, const std::string& key) const {
    ProfileEncoding encoding = ProfileEncoding::Utf8;
    const std::optional<std::string> v = Lookup(iniPath_, section, key, &encoding);
    if (!v) return keys::kMissing;
    // The texts of the other encodings are UTF-8 already.
    return encoding == ProfileEncoding::ShiftJis ? ShiftJisToUtf8(*v) : *v;
}

std::int32_t IniFile::GetIniInt(const std::string& section, const std::string& key,
                                std::int16_t def) const {
    // An empty value counts as missing, as the platform's reader returns
    // nothing for it.
    const std::optional<std::string> v = Lookup(iniPath_, section, key);
    return v && !v->empty() ? ParseProfileInt(*v) : def;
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
    const std::optional<std::string> next = WriteValue(file.bytes, section, key, value);
    if (!next) {
        LogWriteFailure(iniPath_,
                        "[" + section + "] " + key + ": the text does not fit the file's encoding");
        return;
    }
    if (*next == file.bytes) return;  // same value again: leave the file alone
    std::string error;
    if (!ReplaceFileContents(iniPath_, *next, error)) LogWriteFailure(iniPath_, error);
}

}  // namespace h8::settings
