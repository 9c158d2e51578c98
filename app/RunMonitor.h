#pragma once

#include "app/Application.h"

namespace h8::platform {
class MsClock;
}

namespace h8::app {

// The whole program: start-up in the folder of the executable, the window,
// the event loop.  `clock` is the millisecond counter that times received
// bytes; `makeReceiver` the receive path (the event-driven one when empty;
// a benchmark may pass another).
int RunMonitor(int argc, char** argv, platform::MsClock& clock,
               serial::ReceiverMaker makeReceiver = {});

}  // namespace h8::app
