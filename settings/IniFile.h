#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace h8::settings {

// The settings file at `IniPath`.  Every call opens, reads or rewrites and
// closes the file; nothing is cached between calls.  Texts are bytes in the
// system's code page (everything the program writes is ASCII).
// A stored value read as a decimal integer: leading blanks, an optional sign,
// the digits up to the first other character; no digit gives 0.  Values
// beyond the 32-bit range saturate at its ends rather than wrap, so a huge
// number can never come back as a small, plausible one.
std::int32_t ParseProfileInt(std::string_view text);

class IniFile {
  public:
    explicit IniFile(std::filesystem::path iniPath) : iniPath_(std::move(iniPath)) {}

    const std::filesystem::path& IniPath() const { return iniPath_; }

    // The value of `key` in `section`, or "???" when the file, the section or
    // the key is missing.  At most 2,599 bytes, ending at a NUL if one comes
    // first (the platform's reader hands over a C string).
    std::string GetIniString(const std::string& section, const std::string& key) const;

    // The value read as a decimal integer (blanks, a sign, digits up to the
    // first other character; no digit gives 0), or `def` when missing.
    std::int32_t GetIniInt(const std::string& section, const std::string& key,
                           std::int16_t def) const;

    // GetIniInt for values held as 16-bit signed integers: a stored value
    // outside -32768..32767 reads as `def`.
    std::int16_t GetIniInt16(const std::string& section, const std::string& key,
                             std::int16_t def) const;

    // Writes key=value into section, creating what is missing.  The file is
    // replaced whole through a temporary file, so a failed write leaves the
    // previous content.  Failures are not reported to the caller.
    void PutIniString(const std::string& section, const std::string& key,
                      const std::string& value) const;

  private:
    std::filesystem::path iniPath_;
};

}  // namespace h8::settings
