#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ExecutableFolder.h"
#include "MsClock.h"
#include "ProcessExit.h"

namespace h8::platform {

void ImmediateExit::EndNow(ExitStatus status) {
    std::fflush(nullptr);
    // At once: no DLL detach handlers, no static destructors, no window
    // message runs any more.
    const auto code = static_cast<UINT>(status);
    ::TerminateProcess(::GetCurrentProcess(), code);
    ::ExitProcess(code);
}

std::int32_t SystemClock::TickCount() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(::GetTickCount64()));
}

void SystemClock::SleepMs(int ms) {
    ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

std::filesystem::path ExecutableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        // Cut short: the path is longer than the buffer.
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace h8::platform
