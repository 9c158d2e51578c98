/*
 * Ends the process with a given status, supplies clock ticks and sleep, and finds the running
 * executable's folder through /proc.
 */
#include "ExecutableFolder.h"
#include "MsClock.h"
#include "ProcessExit.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace h8::platform {

void ImmediateExit::EndNow(ExitStatus status) {
    std::fflush(nullptr);
    ::_exit(static_cast<int>(status));
}

std::int32_t SystemClock::TickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void SystemClock::SleepMs(int ms) {
    if (ms <= 0) {
        ::sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep refuses a nanosecond part of a full second.
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the working directory stands in; should that fail too, the error
    // lands in ec and the path is empty.
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace h8::platform
