#include "Arguments.h"
#include "Console.h"
#include "ExecutableFolder.h"
#include "LocalTime.h"
#include "MsClock.h"
#include "ProcessExit.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace h8::platform {

void ImmediateExit::EndNow(ExitStatus status) {
    std::fflush(nullptr);
    ::_exit(static_cast<int>(status));
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void UseStartingConsole() {}

std::int32_t SystemClock::TickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

LocalTime LocalTimeAt(std::int64_t msSinceEpoch) {
    const std::int64_t ms = msSinceEpoch;
    const auto seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return {ms, static_cast<int>(local.tm_gmtoff)};
}

LocalTime LocalTimeNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const std::int64_t ms = std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
    // The lookup examines the zone file each time: once a minute is enough.
    thread_local std::int64_t cachedMinute = -1;
    thread_local int cachedOffset = 0;
    const std::int64_t minute = ts.tv_sec / 60;
    if (minute != cachedMinute) {
        cachedOffset = LocalTimeAt(ms).offsetSeconds;
        cachedMinute = minute;
    }
    return {ms, cachedOffset};
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace h8::platform
