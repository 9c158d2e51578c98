#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "Arguments.h"
#include "Console.h"
#include "ExecutableFolder.h"
#include "LocalTime.h"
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

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(std::max(bytes, 1)), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        text.resize(text.size() - 1);  // the terminating zero
        args.push_back(std::move(text));
    }
    ::LocalFree(wide);
    return args;
}

void UseStartingConsole() {
    auto unset = [](DWORD which) {
        const HANDLE h = ::GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    const bool out = unset(STD_OUTPUT_HANDLE), err = unset(STD_ERROR_HANDLE);
    if ((out || err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (out) (void)std::freopen("CONOUT$", "w", stdout);
        if (err) (void)std::freopen("CONOUT$", "w", stderr);
    }
    // The bytes as written, as on every other platform: text mode would put
    // a CR before every LF, also before the CR LF of a CSV row.
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
}

std::int32_t SystemClock::TickCount() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(::GetTickCount64()));
}

namespace {

// FILETIME counts 100 ns from 1601-01-01 UTC.
constexpr std::int64_t kEpochMsSince1601 = 11644473600000;

std::int64_t FileTimeTicks(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

// The offset the system's zone gives the UTC instant `utc`: the instant in
// local time, less itself.  One instant and one zone, so time and offset
// can never disagree.
int OffsetAt(const FILETIME& utc) {
    SYSTEMTIME utcParts{};
    SYSTEMTIME localParts{};
    FILETIME local{};
    if (!::FileTimeToSystemTime(&utc, &utcParts) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) ||
        !::SystemTimeToFileTime(&localParts, &local)) {
        return 0;
    }
    const std::int64_t seconds = (FileTimeTicks(local) - FileTimeTicks(utc)) / 10'000'000;
    // Zones differ from UTC by whole minutes.
    return static_cast<int>((seconds >= 0 ? seconds + 30 : seconds - 30) / 60 * 60);
}

}  // namespace

LocalTime LocalTimeAt(std::int64_t msSinceEpoch) {
    const auto ticks = static_cast<std::uint64_t>((msSinceEpoch + kEpochMsSince1601) * 10'000);
    FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    return {msSinceEpoch, OffsetAt(utc)};
}

LocalTime LocalTimeNow() {
    FILETIME utc{};
    ::GetSystemTimePreciseAsFileTime(&utc);
    const std::int64_t ms = FileTimeTicks(utc) / 10'000 - kEpochMsSince1601;
    // The zone's offset changes only at a whole minute.
    thread_local std::int64_t cachedMinute = -1;
    thread_local int cachedOffset = 0;
    const std::int64_t minute = ms / 60'000;
    if (minute != cachedMinute) {
        cachedOffset = OffsetAt(utc);
        cachedMinute = minute;
    }
    return {ms, cachedOffset};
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
