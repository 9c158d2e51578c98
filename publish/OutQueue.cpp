/*
 * Keeps outgoing messages in a deque whose first handed_ entries are in flight, so handing one
 * over just moves that boundary, and taking an in-flight entry out has to move it back.
 */
#include "publish/OutQueue.h"

#include <algorithm>

namespace h8::publish {

OutQueue::OutQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

bool OutQueue::Push(OutMessage message) {
    bool dropped = false;
    if (entries_.size() >= capacity_) {
        entries_.pop_front();
        // With handed_ above 0 the front entry was in flight, so the boundary shifts with it; a
        // late acknowledgement of its id then matches nothing in Delivered.
        if (handed_ > 0) --handed_;
        ++dropped_;
        dropped = true;
    }
    entries_.push_back({std::move(message), -1});
    return dropped;
}

const OutMessage* OutQueue::NextToHand(std::size_t window) const {
    if (handed_ >= entries_.size() || handed_ >= window) return nullptr;
    return &entries_[handed_].message;
}

void OutQueue::MarkHanded(int mid) {
    if (handed_ < entries_.size()) entries_[handed_++].mid = mid;
}

void OutQueue::Delivered(int mid) {
    const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(handed_);
    const auto it =
        std::find_if(entries_.begin(), end, [mid](const Entry& e) { return e.mid == mid; });
    if (it == end) return;
    entries_.erase(it);
    --handed_;
}

void OutQueue::Restart() {
    for (std::size_t i = 0; i < handed_; ++i) entries_[i].mid = -1;
    handed_ = 0;
}

}  // namespace h8::publish
