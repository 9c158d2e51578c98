#include <windows.h>

#include "platform/RunningMark.h"

namespace h8::platform {

RunningMark::RunningMark(const std::string& program, const std::filesystem::path& folder) {
    // The folder as the installer spells $INSTDIR: no trailing separator,
    // lower case, "/" for "\" (a mutex name holds no backslash after Local\).
    std::wstring key = folder.wstring();
    while (key.size() > 3 && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
    if (!key.empty()) ::CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    for (wchar_t& c : key) {
        if (c == L'\\') c = L'/';
    }
    const std::wstring name =
        L"Local\\" + std::wstring(program.begin(), program.end()) + L"-running-" + key;
    // A name too long for the system leaves the mark out.
    if (HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str())) {
        handle_ = reinterpret_cast<std::intptr_t>(mutex);
    }
}

RunningMark::~RunningMark() {
    if (handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace h8::platform
