/*
 * Sleeps through the Windows call; negative times count as 0.
 */
#include <windows.h>

#include "bench/SleepingClock.h"

namespace h8::bench {

void SystemSleepingClock::SleepMs(int ms) {
    ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

}  // namespace h8::bench
