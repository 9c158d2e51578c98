#pragma once

#include <cstdint>
#include <optional>

namespace h8::serial {

// The wait before the next background attempt to reopen a lost port, after
// `failedAttempts` attempts failed: every second for the first ten, then
// doubling up to a minute, so an adapter that comes back is found within a
// second at first and an absent one costs next to nothing overnight.
std::int32_t ReopenDelayMs(int failedAttempts);

// Whether and when a port that went away is reopened behind the operator's
// back.  Never while the settings dialog is up, and never a port that the
// operator closed through the dialog: only a port that was open and went
// away by itself.
class ReopenPlan {
  public:
    enum class State {
        Open,    // nothing to do
        Lost,    // went away by itself: attempts are due
        Paused,  // lost, and the settings dialog is up
        ClosedByOperator,
    };

    // The open port went away (hang-up, device removed, read errors).
    void PortLost();
    void AttemptFailed();
    // An attempt, or the operator through the dialog, opened the port again.
    void PortOpened();
    void DialogShown();
    // The dialog has closed and whatever it led to has run; `portOpen` is
    // the port's state now, `portClosedByDialog` whether its 設定 closed it.
    void DialogClosed(bool portOpen, bool portClosedByDialog);

    State Now() const { return state_; }
    // True from a loss until the port is open again (also while paused).
    bool Away() const;
    int FailedAttempts() const { return failedAttempts_; }
    // The wait before the next attempt; nullopt while none is due.
    std::optional<std::int32_t> NextAttemptMs() const;

  private:
    State state_ = State::Open;
    State beforeDialog_ = State::Open;
    int failedAttempts_ = 0;
};

}  // namespace h8::serial
