#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/SimFrames.h"

namespace h8::sim {

// Cuts what the panel sends into 16-byte parameter frames.  The panel writes
// a frame in one go, so bytes that stop short of 16 and then stay quiet for
// `quietMs` are a broken frame: they are handed back as a fragment and
// dropped, and the next byte starts a new frame.
class ParamReceiver {
  public:
    explicit ParamReceiver(int quietMs = 100) : quietMs_(quietMs) {}

    struct Event {
        std::vector<std::uint8_t> bytes;
        bool complete;  // a whole frame; otherwise a dropped fragment
    };

    // Bytes that arrived at `nowMs` (any monotonic millisecond count).
    std::vector<Event> Feed(const std::uint8_t* data, std::size_t size, std::int64_t nowMs);
    // Drops a fragment whose line has stayed quiet long enough.
    std::optional<Event> Expire(std::int64_t nowMs);
    // When Expire will next have something to do, if a fragment waits.
    std::optional<std::int64_t> Deadline() const;

  private:
    int quietMs_;
    std::vector<std::uint8_t> pending_;
    std::int64_t lastMs_ = 0;
};

}  // namespace h8::sim
