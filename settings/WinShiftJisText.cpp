/*
 * Turns one code page 932 character of one or two bytes into UTF-8 by way of UTF-16, appending to
 * the caller's string only after both conversions succeed.
 */
#include <windows.h>

#include "settings/ShiftJisText.h"

namespace h8::settings {

bool AppendCodePage932(std::string_view character, std::string& utf8) {
    if (character.empty() || character.size() > 2) return false;
    wchar_t wide[2] = {};
    // The flag makes invalid bytes fail here instead of becoming a substitute character.
    const int units = ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, character.data(),
                                            static_cast<int>(character.size()), wide, 2);
    if (units <= 0) return false;
    char out[8] = {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, units, out,
                                            static_cast<int>(sizeof out), nullptr, nullptr);
    if (bytes <= 0) return false;
    utf8.append(out, static_cast<std::size_t>(bytes));
    return true;
}

}  // namespace h8::settings
