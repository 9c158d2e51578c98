#pragma once

#include <functional>
#include <memory>

#include "serial/SerialDevice.h"

class QSocketNotifier;

namespace h8::serial {

// A watch on a terminal descriptor: a read notifier of the event loop.  A
// wake-up is checked again with a poll of no time-out before it is passed
// on, so a notice that a read has already answered reports nothing, and a
// descriptor that hung up (or reads as ended) with nothing left in its queue
// is reported lost once and watched no more.
class PosixPortWatch final : public PortWatch {
  public:
    PosixPortWatch(int fd, PortWatchEvents events, std::function<void(PosixPortWatch*)> onGone);
    ~PosixPortWatch() override;
    PosixPortWatch(const PosixPortWatch&) = delete;
    PosixPortWatch& operator=(const PosixPortWatch&) = delete;

    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;

    // The descriptor is being closed: nothing is ever reported again.
    void Silence();
    int Descriptor() const { return fd_; }

  private:
    void Woken();

    int fd_;
    PortWatchEvents events_;
    std::function<void(PosixPortWatch*)> onGone_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool ended_ = false;  // lost or silenced: never enabled again
};

}  // namespace h8::serial
