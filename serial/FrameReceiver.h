#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace h8::serial {

// What a receiver reports, on the thread of the event loop.
struct ReceiverEvents {
    // One completed frame; the bytes are valid during the call.
    std::function<void(std::span<const std::uint8_t> frame)> frame;
    // The port went away by itself: its watch saw a hang-up or a removed
    // device (see PortWatchEvents::portLost), or reads kept failing.
    // `reason` says which, for the record and stderr.  Raised once per
    // attached port; nothing more is read from it.
    std::function<void(const std::string& reason)> portLost;
};

// Turns the bytes of the open port into frames for the monitoring cycle.
// The link attaches it to each port it opens and detaches it before closing.
class FrameReceiver {
  public:
    virtual ~FrameReceiver() = default;
    // Starts on an open, configured port (paused or not, as set last).
    virtual void Attach(std::int32_t handle) = 0;
    // Stops before the port closes; the frame still being collected ends
    // with what came before the close and is reported.
    virtual void Detach() = 0;
    // While paused nothing is read; bytes wait in the driver's queue.  A
    // frame being collected when the pause begins ends with the bytes that
    // wait for it.
    virtual void SetPaused(bool paused) = 0;
};

}  // namespace h8::serial
