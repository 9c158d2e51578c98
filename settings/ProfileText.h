#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The profile-file rules as plain functions over the file's bytes, so the
// file handling and the parsing can be tested (and fuzzed) apart.
//
// A file is read character by character in the encoding its bytes show:
// - a UTF-8 byte-order mark: UTF-8 after the mark;
// - a UTF-16 byte-order mark (little- or big-endian): UTF-16 after the mark,
//   handed over and taken as UTF-8 text;
// - no mark: UTF-8 when the bytes are valid UTF-8 without C1 control
//   characters (a file from a Linux editor, or plain ASCII), otherwise
//   Shift-JIS (code page 932, a file from a Japanese Windows), where a lead
//   byte 0x81-0x9F or 0xE0-0xFC takes the next byte into its character when
//   that is a trail byte (0x40-0x7E, 0x80-0xFC), so that byte is never a
//   delimiter, a blank or a letter to fold; a lead byte before any other
//   byte stands alone, and a line break always ends its line.
// Texts of UTF-8 and Shift-JIS files are handed over as the file's bytes.
namespace h8::settings {

enum class ProfileEncoding { Utf8, ShiftJis, Utf8Bom, Utf16Le, Utf16Be };

ProfileEncoding DetectEncoding(std::string_view fileBytes);

// The value of `key` in the first section named `section`, or nothing when
// the section or the key is missing.  Names match without regard to ASCII
// letter case; blanks around the value and one pair of enclosing quotes are
// dropped.  Lines without '=' hold no value.  A value longer than `maxBytes`
// is cut to the whole characters that fit.
std::optional<std::string> ReadValue(std::string_view fileBytes, std::string_view section,
                                     std::string_view key,
                                     std::size_t maxBytes = std::string_view::npos);

// The file's bytes after storing key=value, in the file's own encoding and
// with its byte-order mark.  An existing key keeps its place, spelling and
// surroundings and only its value changes; a new key goes after the last
// non-blank line of the first section of that name; a new section goes at
// the end.  Leading blanks of the value are dropped and the value ends at its
// first line break.  Every other line is kept byte for byte; added lines end
// with CR LF.
// Nothing when the write cannot be stored so as to read back and leave every
// other line reading as before: a line break in a name, '=' in the key, a key
// starting with '[', a text that is not UTF-8 for a UTF-8 or UTF-16 file, a
// section name that ends in a Shift-JIS lead byte (which would take the ']'),
// or a result whose bytes would be taken for the other encoding and then read
// differently.
std::optional<std::string> WriteValue(std::string_view fileBytes, std::string_view section,
                                      std::string_view key, std::string_view value);

// The characters trimmed from both ends of every line, name and value.
bool IsProfileBlank(char c);

// A stored value read as the platform's string-to-integer routine reads it:
// blanks and control characters skipped, an optional sign, an optional base
// prefix (0x hexadecimal, 0o octal, 0b binary), then the digits of that base
// up to the first other character; no digit gives 0.  The number wraps modulo
// 2^32 (4294967297 reads as 1).
std::int32_t ParseProfileInt(std::string_view text);

}  // namespace h8::settings
