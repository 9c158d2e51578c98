/*
 * Turns driver comm events into callbacks on the Qt event loop. Arm starts one overlapped wait,
 * its event wakes Woken, and Woken arms the next wait before Check asks for the queue count and
 * reports bytes. The zero-interval timer again_ repeats Check until the queue is empty. Losing or
 * silencing the port sets ended_, after which the other methods do nothing; the outstanding wait
 * must be finished before its record or event goes away.
 */
#include "serial/WinPortWatch.h"
#include "platform/Diagnostics.h"

#include <windows.h>

#include <QTimer>
#include <QWinEventNotifier>
#include <string>

namespace h8::serial {

// Held on the heap at a fixed address, because the driver writes the mask and the result here
// while a wait is outstanding.
struct WinPortWatch::Wait {
    OVERLAPPED overlapped{};
    DWORD mask = 0;
};

WinPortWatch::WinPortWatch(void* port, PortWatchEvents events,
                           std::function<void(WinPortWatch*)> onGone)
    : port_(port),
      events_(std::move(events)),
      onGone_(std::move(onGone)),
      wait_(std::make_unique<Wait>()),
      again_(std::make_unique<QTimer>()) {
    wait_->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    again_->setSingleShot(true);
    again_->setInterval(0);
    QObject::connect(again_.get(), &QTimer::timeout, [this] { Check(); });
    if (wait_->overlapped.hEvent == nullptr ||
        ::SetCommMask(static_cast<HANDLE>(port_), EV_RXCHAR | EV_ERR | EV_BREAK) == 0) {
        // Reported from the event loop, as every other loss is.
        QTimer::singleShot(0, again_.get(), [this] { Lose(); });
        return;
    }
    notifier_ = std::make_unique<QWinEventNotifier>(wait_->overlapped.hEvent);
    QObject::connect(notifier_.get(), &QWinEventNotifier::activated, [this] { Woken(); });
    Arm();
    // Bytes that came before the watch are reported as well.
    again_->start();
}

WinPortWatch::~WinPortWatch() {
    // The wait ends first, then the notifier goes, and the event is closed last, as both of them
    // use it.
    EndWait();
    notifier_.reset();
    if (wait_->overlapped.hEvent != nullptr) ::CloseHandle(wait_->overlapped.hEvent);
    if (onGone_) onGone_(this);
}

void WinPortWatch::SetEnabled(bool enabled) {
    if (ended_) return;
    enabled_ = enabled;
    if (enabled) {
        // Does nothing when a wait is still outstanding: disabling stops the timers but leaves the
        // wait running, and Check discards its wake-ups.
        Arm();
        if (look_) look_->start();
        again_->start();
    } else {
        if (look_) look_->stop();
        again_->stop();
    }
}

bool WinPortWatch::IsEnabled() const {
    return !ended_ && enabled_;
}

void WinPortWatch::Silence() {
    ended_ = true;
    again_->stop();
    if (look_) look_->stop();
    EndWait();
    // Keeps the destructor from calling back into an owner that may be gone by then.
    onGone_ = nullptr;
}

void WinPortWatch::Arm() {
    // One wait at a time, and none once the polling timer look_ has taken over.
    if (ended_ || pending_ || notifier_ == nullptr || look_ != nullptr) return;
    ::ResetEvent(wait_->overlapped.hEvent);
    wait_->mask = 0;
    if (::WaitCommEvent(static_cast<HANDLE>(port_), &wait_->mask, &wait_->overlapped) != 0) {
        // Done at once: the event is set and the loop wakes us as for a wait.
        pending_ = true;
        ::SetEvent(wait_->overlapped.hEvent);
        return;
    }
    if (::GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
        return;
    }
    Lose();
}

void WinPortWatch::Woken() {
    if (!pending_) return;
    DWORD unused = 0;
    const BOOL ok =
        ::GetOverlappedResult(static_cast<HANDLE>(port_), &wait_->overlapped, &unused, FALSE);
    // The event fired but the wait is still running, so pending_ stays set for a later wake-up.
    if (!ok && ::GetLastError() == ERROR_IO_INCOMPLETE) return;
    pending_ = false;
    if (ended_) return;
    if (!ok && ::GetLastError() == ERROR_OPERATION_ABORTED && look_ == nullptr) {
        // Nobody cancelled it: the driver cannot wait on comm events.
        platform::Diagnose("the port cannot wait on comm events; looking every " +
                           std::to_string(kFallbackLookMs) + " ms");
        look_ = std::make_unique<QTimer>();
        look_->setInterval(kFallbackLookMs);
        QObject::connect(look_.get(), &QTimer::timeout, [this] { Check(); });
        if (enabled_) look_->start();
        Check();
        return;
    }
    if (!ok) {
        Lose();
        return;
    }
    // Armed before the count is read, so that a byte arriving between the two steps still raises
    // an event.
    Arm();
    Check();
}

void WinPortWatch::Check() {
    if (ended_ || !enabled_) return;
    DWORD errors = 0;
    COMSTAT stat{};
    if (::ClearCommError(static_cast<HANDLE>(port_), &errors, &stat) == 0) {
        Lose();
        return;
    }
    if (stat.cbInQue == 0) return;
    // Looked at again on the next pass of the loop: if the handler left
    // bytes unread, they are reported once more.
    again_->start();
    if (events_.bytesArrived) events_.bytesArrived();
}

void WinPortWatch::EndWait() {
    if (!pending_) return;
    HANDLE port = static_cast<HANDLE>(port_);
    // The kernel writes into the wait's record until it completes.
    ::SetCommMask(port, 0);
    ::CancelIoEx(port, &wait_->overlapped);
    DWORD unused = 0;
    ::GetOverlappedResult(port, &wait_->overlapped, &unused, TRUE);
    // Cleared only after the blocking call above, when the record is free again.
    pending_ = false;
}

void WinPortWatch::Lose() {
    if (ended_) return;
    // Set before anything else, so that a further failure cannot report the loss twice.
    ended_ = true;
    again_->stop();
    if (look_) look_->stop();
    EndWait();
    if (events_.portLost) events_.portLost();
}

}  // namespace h8::serial
