#include "session/OpenSteps.h"

namespace h8::session {

using platform::Answer;
using serial::OpenResult;

OpenStep NextOpenStep(OpenResult result, OpenAttempt attempt, std::optional<Answer> answer) {
    switch (result) {
        case OpenResult::Opened:
            return OpenStep::Opened;
        case OpenResult::AlreadyOpen:
            return OpenStep::TellAlreadyOpen;
        case OpenResult::LineRefused:
            return OpenStep::NotOpened;
        case OpenResult::QueuesRefused:
            return OpenStep::TellInitFailedAndEnd;
        case OpenResult::DeviceMissing:
            break;
    }
    // Forcing is one more attempt on the same device; when that fails too
    // there is nothing left to try.
    if (attempt == OpenAttempt::Forced) return OpenStep::TellInitFailedAndEnd;
    if (!answer) return OpenStep::AskToForce;
    return *answer == Answer::Yes ? OpenStep::ForceOpen : OpenStep::ShowDialogAndRetry;
}

bool LeavesHandle(OpenResult result) {
    return result != OpenResult::DeviceMissing && result != OpenResult::AlreadyOpen;
}

SendStep NextSendStep(bool written, std::optional<Answer> answer) {
    if (!answer) return written ? SendStep::Sent : SendStep::AskDeviceCheck;
    switch (*answer) {
        case Answer::Abort:
            return SendStep::CloseAndEnd;
        case Answer::Retry:
            return SendStep::WriteAgain;
        default:  // Ignore; the box offers nothing else
            return SendStep::Inhibit;
    }
}

}  // namespace h8::session
