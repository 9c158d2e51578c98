/*
 * Brings a lost port back without the operator: a loss is recorded and passed to the plan, the
 * plan gives the wait before the next attempt, and a single-shot timer runs Attempt, which either
 * announces the return or schedules again.
 */
#include "session/PortReconnect.h"

#include "records/RecordSink.h"

namespace h8::session {

PortReconnect::PortReconnect(ReopenTarget& target, records::RecordSink& sinks,
                             Diagnostic diagnostic)
    : target_(target), sinks_(sinks), diagnostic_(std::move(diagnostic)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Attempt(); });
}

void PortReconnect::OnPortLost(const std::string& reason) {
    // While the plan has the port as away, further reports are dropped, so the same loss is not
    // recorded twice.
    if (plan_.Away()) return;
    // Read before the release and kept, because OnDialogClosed names the lost port too.
    lostPort_ = target_.PortDescription();
    target_.ReleaseLostPort();
    sinks_.OnPortLost(lostPort_, reason);
    if (!target_.Reopenable()) {
        diagnostic_(lostPort_ + ": the port went away (" + reason +
                    "); a pseudo-terminal's number passes to the next terminal, so it is not "
                    "reopened");
        return;
    }
    plan_.PortLost();
    diagnostic_(lostPort_ + ": the port went away (" + reason +
                "); reopening it in the background");
    Schedule();
}

void PortReconnect::OnDialogShown() {
    timer_.stop();
    plan_.DialogShown();
}

void PortReconnect::OnDialogClosed(bool portClosedByDialog) {
    // Read first, because DialogClosed can change the state and only a port that was away is
    // announced as back.
    const bool wasAway = plan_.Away();
    plan_.DialogClosed(target_.PortOpen(), portClosedByDialog);
    if (wasAway && plan_.Now() == serial::ReopenPlan::State::Open) {
        TellBack();
    } else if (wasAway && plan_.Now() == serial::ReopenPlan::State::ClosedByOperator) {
        diagnostic_(lostPort_ + ": closed through the settings dialog; no longer reopened");
    }
    Schedule();
}

void PortReconnect::Attempt() {
    timer_.stop();
    // Attempt is public, so a call can come in a state where nothing is to be reopened.
    if (plan_.Now() != serial::ReopenPlan::State::Lost) return;
    if (target_.ReopenQuietly()) {
        plan_.PortOpened();
        TellBack();
        return;
    }
    plan_.AttemptFailed();
    Schedule();
}

void PortReconnect::Schedule() {
    if (const auto ms = plan_.NextAttemptMs()) {
        timer_.start(*ms);
    } else {
        timer_.stop();
    }
}

void PortReconnect::TellBack() {
    const std::string port = target_.PortDescription();
    sinks_.OnPortBack(port);
    diagnostic_(port + ": the port is back; monitoring goes on");
}

}  // namespace h8::session
