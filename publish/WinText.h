#pragma once

// Text conversions the Windows files of the client share.

#include <cstdint>
#include <string>
#include <string_view>

namespace h8::publish::win {

// A path from Mon0.ini as Windows wants it: its bytes read as UTF-8 when they
// are UTF-8, else in the ANSI code page (a file saved by an older editor).
std::wstring WidePath(const std::string& path);

std::string Utf8(std::wstring_view text);

// The system's text for a Win32 or socket error number, without the line end.
std::string SystemMessage(std::uint32_t code);

}  // namespace h8::publish::win
