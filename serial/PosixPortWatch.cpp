#include "serial/PosixPortWatch.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <QSocketNotifier>
#include <cerrno>

namespace h8::serial {
namespace {

enum class State { Quiet, Bytes, Lost };

State Look(int fd) {
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return State::Lost;
    if (r == 0) return State::Quiet;

    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) return State::Lost;
    // What arrived before a hang-up is still handed over first.
    if (waiting > 0) return State::Bytes;
    // Readable with nothing queued is the end of input on a terminal.
    return State::Lost;
}

}  // namespace

PosixPortWatch::PosixPortWatch(int fd, PortWatchEvents events,
                               std::function<void(PosixPortWatch*)> onGone)
    : fd_(fd),
      events_(std::move(events)),
      onGone_(std::move(onGone)),
      notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Woken(); });
}

PosixPortWatch::~PosixPortWatch() {
    if (onGone_) onGone_(this);
}

void PosixPortWatch::SetEnabled(bool enabled) {
    if (!ended_) notifier_->setEnabled(enabled);
}

bool PosixPortWatch::IsEnabled() const {
    return !ended_ && notifier_->isEnabled();
}

void PosixPortWatch::Silence() {
    // The notifier may be the one whose signal is running: it is disabled,
    // not deleted, and goes with the watch.
    ended_ = true;
    notifier_->setEnabled(false);
    onGone_ = nullptr;
}

void PosixPortWatch::Woken() {
    if (ended_) return;
    switch (Look(fd_)) {
        case State::Quiet:
            return;
        case State::Bytes:
            if (events_.bytesArrived) events_.bytesArrived();
            return;
        case State::Lost:
            ended_ = true;
            notifier_->setEnabled(false);
            if (events_.portLost) events_.portLost();
            return;
    }
}

}  // namespace h8::serial
