/*
 * Ends the process, reads the monotonic clock, sleeps, and registers substitutes for Gothic font
 * names, with POSIX calls and Qt. The functions share no state.
 */
#include "Fonts.h"
#include "MsClock.h"
#include "ProcessExit.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace h8::platform {

void ImmediateExit::EndNow() {
    // _exit does not flush stdio, so buffered output has to go out first or it is lost.
    std::fflush(nullptr);
    ::_exit(0);
}

std::int32_t SystemClock::TickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 2147483648 ms reads as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void SystemClock::SleepMs(int ms) {
    if (ms <= 0) {
        ::sched_yield();
        return;
    }
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left into req, so a wait broken by a signal resumes with the
    // remainder instead of starting over.
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void InstallFontSubstitutions() {
    QFont::insertSubstitutions(QString::fromUtf8(kGothic),
                               {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")});
    QFont::insertSubstitutions(QString::fromUtf8(kPGothic),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
    QFont::insertSubstitutions(QStringLiteral("MS Gothic"), {QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), {QStringLiteral("IPAPGothic")});
}

}  // namespace h8::platform
