#pragma once

#include <optional>
#include <string>
#include <string_view>

// The profile-file rules as plain functions over the file's bytes, so the
// file handling and the parsing can be tested (and fuzzed) apart.
namespace h8::settings {

// The value of `key` in the first section named `section`, or nothing when
// the section or the key is missing.  Names match without regard to ASCII
// letter case; blanks around the value and one pair of enclosing quotes are
// dropped.  Lines without '=' hold no value.
std::optional<std::string> ReadValue(std::string_view fileBytes, std::string_view section,
                                     std::string_view key);

// The file's bytes after storing key=value.  An existing key keeps its place,
// spelling and surroundings and only its value changes; a new key goes after
// the last non-blank line of the first section of that name; a new section
// goes at the end.  Leading blanks of the value are dropped and the value
// ends at its first line break.  Names that cannot be stored so as to read
// back (a line break in either, '=' in the key, a key starting with '[')
// leave the bytes unchanged.  Every other line is kept byte for byte; added
// lines end with CR LF.
std::string WriteValue(std::string_view fileBytes, std::string_view section, std::string_view key,
                       std::string_view value);

// The characters trimmed from both ends of every line, name and value.
bool IsProfileBlank(char c);

}  // namespace h8::settings
