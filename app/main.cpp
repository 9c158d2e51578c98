#include "app/RunMonitor.h"
#include "platform/MsClock.h"

int main(int argc, char** argv) {
    h8::platform::SystemClock clock;
    return h8::app::RunMonitor(argc, argv, clock);
}
