#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace h8::settings {

// The settings file at `IniPath`.  Every call opens, reads or rewrites and
// closes the file; nothing is cached between calls.  The file is read in the
// encoding its bytes show (see ProfileText.h); texts are its bytes, UTF-8 for
// a UTF-16 file (everything the program writes is ASCII).
class IniFile {
  public:
    explicit IniFile(std::filesystem::path iniPath) : iniPath_(std::move(iniPath)) {}

    const std::filesystem::path& IniPath() const { return iniPath_; }

    // The value of `key` in `section`, or "???" when the file, the section or
    // the key is missing.  At most 2,599 bytes of whole characters, ending at
    // a NUL if one comes first (the platform's reader hands over a C string).
    std::string GetIniString(const std::string& section, const std::string& key) const;

    // GetIniString as Unicode text in UTF-8, decoded by the encoding the file
    // was read in: a Shift-JIS file's bytes through code page 932 on every
    // platform, whatever the system's own code page.  For texts shown to the
    // operator.
    std::string GetIniText(const std::string& section, const std::string& key) const;

    // The value read by ParseProfileInt (a sign, a base prefix, digits,
    // wrapping modulo 2^32; no digit gives 0), or `def` when the file, the
    // section or the key is missing or the value is empty.
    std::int32_t GetIniInt(const std::string& section, const std::string& key,
                           std::int16_t def) const;

    // GetIniInt for values held as 16-bit signed integers: a value that reads
    // as a number outside -32768..32767 gives `def`.
    std::int16_t GetIniInt16(const std::string& section, const std::string& key,
                             std::int16_t def) const;

    // Writes key=value into section, creating what is missing.  The file is
    // replaced whole through a temporary file, so a failed write leaves the
    // previous content; the file keeps its encoding and byte-order mark.
    // Failures, and values the file cannot hold (see WriteValue), are not
    // reported to the caller but logged on stderr.
    void PutIniString(const std::string& section, const std::string& key,
                      const std::string& value) const;

  private:
    std::filesystem::path iniPath_;
};

}  // namespace h8::settings
