#include <sched.h>

#include <cerrno>
#include <ctime>

#include "bench/SleepingClock.h"

namespace h8::bench {

void SystemSleepingClock::SleepMs(int ms) {
    if (ms <= 0) {
        ::sched_yield();
        return;
    }
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

}  // namespace h8::bench
