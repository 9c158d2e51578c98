#pragma once

#include <functional>
#include <memory>

#include "serial/SerialDevice.h"

class QWinEventNotifier;
class QTimer;

namespace h8::serial {

// A watch on a COM port opened for overlapped use: an overlapped
// WaitCommEvent for received characters and line errors, whose event the
// Qt event loop waits on (QWinEventNotifier).  Each wake-up asks the driver
// for its queue count before anything is passed on; while bytes stay unread
// the watch reports them again on the next pass of the loop.  A port whose
// wait or queue count fails is reported lost once and watched no more.
// A driver that ends every comm event wait at once as aborted (Wine's serial
// layer over a pseudo-terminal does) cannot wake us; for such a port the
// watch looks at the queue count every kFallbackLookMs instead.
class WinPortWatch final : public PortWatch {
  public:
    static constexpr int kFallbackLookMs = 10;

    WinPortWatch(void* port, PortWatchEvents events, std::function<void(WinPortWatch*)> onGone);
    ~WinPortWatch() override;
    WinPortWatch(const WinPortWatch&) = delete;
    WinPortWatch& operator=(const WinPortWatch&) = delete;

    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;

    // The port is being closed: the wait is ended and nothing is ever
    // reported again.
    void Silence();
    void* Port() const { return port_; }

  private:
    struct Wait;
    void Arm();
    void Woken();
    void Check();
    void EndWait();
    void Lose();

    void* port_;
    PortWatchEvents events_;
    std::function<void(WinPortWatch*)> onGone_;
    std::unique_ptr<Wait> wait_;
    std::unique_ptr<QWinEventNotifier> notifier_;
    std::unique_ptr<QTimer> again_;
    std::unique_ptr<QTimer> look_;  // only where the comm event cannot wait
    bool enabled_ = true;
    bool pending_ = false;  // a WaitCommEvent is outstanding
    bool ended_ = false;    // lost or silenced
};

}  // namespace h8::serial
