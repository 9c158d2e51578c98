#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace h8::publish {

struct OutMessage {
    std::string topic;
    std::string payload;
    int qos = 1;
    bool retain = false;
};

// The messages not yet delivered, oldest first.  A message stays until the
// broker acknowledged it (QoS 1 and 2) or the client library wrote it out
// (QoS 0); on a new connection every message still held is handed over
// again from the oldest, so the broker receives them in order (a message
// acknowledged just before a connection broke may come twice).  When the
// queue is full the oldest message is dropped to make room: while the broker
// is away the newest frames are the ones worth keeping.  Not thread-safe;
// the client guards it.
class OutQueue {
  public:
    explicit OutQueue(std::size_t capacity);

    // Adds at the end.  Returns true when the oldest message was dropped.
    bool Push(OutMessage message);

    // The oldest message not yet handed over on this connection, or nullptr
    // when all are, or `window` messages already wait for their
    // acknowledgement.
    const OutMessage* NextToHand(std::size_t window) const;
    // The message NextToHand gave was handed over as `mid`.
    void MarkHanded(int mid);
    // The message handed over as `mid` is delivered; unknown ids (of a
    // message dropped meanwhile) are ignored.
    void Delivered(int mid);
    // A new connection: nothing is in flight; all are handed over again.
    void Restart();

    std::size_t Size() const { return entries_.size(); }
    std::size_t Capacity() const { return capacity_; }
    std::size_t InFlight() const { return handed_; }
    std::uint64_t DroppedTotal() const { return dropped_; }

  private:
    struct Entry {
        OutMessage message;
        int mid = -1;
    };
    std::size_t capacity_;
    std::deque<Entry> entries_;
    std::size_t handed_ = 0;  // the first handed_ entries are in flight
    std::uint64_t dropped_ = 0;
};

}  // namespace h8::publish
