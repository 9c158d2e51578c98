/*
 * Collects bytes in pending_ until a frame is full, timing the quiet from the last Feed that
 * carried data. Deadline and Expire share one limit, so calling Expire at the Deadline time does
 * yield the fragment.
 */
#include "sim/ParamReceiver.h"

namespace h8::sim {

std::vector<ParamReceiver::Event> ParamReceiver::Feed(const std::uint8_t* data, std::size_t size,
                                                      std::int64_t nowMs) {
    std::vector<Event> events;
    // Must come before the new bytes are added, or a stale fragment would be joined to the next
    // frame.
    if (auto stale = Expire(nowMs)) events.push_back(std::move(*stale));
    for (std::size_t k = 0; k < size; ++k) {
        pending_.push_back(data[k]);
        if (pending_.size() == kParamFrameSize) {
            events.push_back({std::move(pending_), true});
            pending_.clear();
        }
    }
    if (size) lastMs_ = nowMs;
    return events;
}

std::optional<ParamReceiver::Event> ParamReceiver::Expire(std::int64_t nowMs) {
    if (pending_.empty() || nowMs - lastMs_ < quietMs_) return std::nullopt;
    Event e{std::move(pending_), false};
    pending_.clear();
    return e;
}

std::optional<std::int64_t> ParamReceiver::Deadline() const {
    if (pending_.empty()) return std::nullopt;
    return lastMs_ + quietMs_;
}

}  // namespace h8::sim
