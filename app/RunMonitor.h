#pragma once

namespace h8::platform {
class MsClock;
}

namespace h8::app {

// The whole program: start-up in the folder of the executable, the window,
// the event loop.  `clock` is the millisecond counter the serial link waits
// on (the system's in the program; a benchmark may pass another).
int RunMonitor(int argc, char** argv, platform::MsClock& clock);

}  // namespace h8::app
