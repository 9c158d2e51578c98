#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "serial/ReopenPlan.h"

namespace h8::records {
class RecordSink;
}

namespace h8::session {

// The port as the reconnect sees it: the link in the program, a fake in tests.
class ReopenTarget {
  public:
    virtual ~ReopenTarget() = default;
    // Opens the port of the last successful open again, with the same
    // settings, asking nothing and showing nothing; false when it is not
    // there (yet).  On success the monitoring cycle goes on by itself.
    virtual bool ReopenQuietly() = 0;
    // Lets go of the handle of a port that went away.
    virtual void ReleaseLostPort() = 0;
    virtual bool PortOpen() const = 0;
    // The port as the record and stderr name it ("com1 /dev/ttyUSB0").
    virtual std::string PortDescription() const = 0;
    // False for a port whose name goes to another device once it is gone
    // (a pseudo-terminal by its number): it is not looked for again.
    virtual bool Reopenable() const { return true; }
};

// Brings a port back that went away by itself: tries to reopen it in the
// background on a single-shot timer (ReopenPlan's back-off), never while the
// settings dialog is up and never after the operator closed it there.  The
// loss and the return go to the record sinks and, one line each, to
// `diagnostic` (stderr in the program); no box is shown.
class PortReconnect {
  public:
    using Diagnostic = std::function<void(const std::string& line)>;

    PortReconnect(ReopenTarget& target, records::RecordSink& sinks, Diagnostic diagnostic);

    // The open port reported that it is gone; `reason` as far as known.
    void OnPortLost(const std::string& reason);
    // Around every showing of the settings dialog (and what follows it);
    // `portClosedByDialog`: its 設定 closed the port.
    void OnDialogShown();
    void OnDialogClosed(bool portClosedByDialog);

    // One attempt now, as the timer makes it.
    void Attempt();

    const serial::ReopenPlan& Plan() const { return plan_; }
    bool AttemptPending() const { return timer_.isActive(); }
    int PendingAttemptMs() const { return timer_.interval(); }

  private:
    void Schedule();
    void TellBack();

    ReopenTarget& target_;
    records::RecordSink& sinks_;
    Diagnostic diagnostic_;
    serial::ReopenPlan plan_;
    QTimer timer_;
    std::string lostPort_;
};

}  // namespace h8::session
