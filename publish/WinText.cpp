/*
 * Converts between the program's byte strings and the UTF-16 of the Windows calls, asking for the
 * length first and converting into a string of that size second. Lengths are passed explicitly, so
 * no closing null is counted or stored.
 */
#include "publish/WinText.h"

#include <windows.h>

namespace h8::publish::win {

std::wstring WidePath(const std::string& path) {
    if (path.empty()) return {};
    const int size = static_cast<int>(path.size());
    UINT codePage = CP_UTF8;
    // The strict flag makes bytes that are not UTF-8 fail instead of being replaced; a lone 0xE9,
    // for one, is then read in the ANSI code page.
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        n = ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, path.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string SystemMessage(std::uint32_t code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || !text) return "error " + std::to_string(code);
    std::wstring_view view(text, n);
    // Lets the message stand inside a longer sentence: "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' ' ||
                             view.back() == L'.'))
        view.remove_suffix(1);
    // Copied before LocalFree, because view points into the system's buffer.
    std::string out = Utf8(view);
    ::LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace h8::publish::win
