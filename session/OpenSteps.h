#pragma once

#include <optional>

#include "platform/OperatorPrompt.h"
#include "serial/CommLink.h"

namespace h8::session {

// Which attempt to open the port an outcome belongs to.
enum class OpenAttempt { Plain, Forced };

// What opening the port does next.
enum class OpenStep {
    Opened,                // done: the port is open
    NotOpened,             // done: the line was refused and the device closed again, unsaid
    TellAlreadyOpen,       // done: nothing was changed, the operator is told
    AskToForce,            // ask whether to force the device that did not open
    ForceOpen,             // one more attempt on the same device
    ShowDialogAndRetry,    // the settings dialog, then an attempt with what it left
    TellInitFailedAndEnd,  // the operator is told, and the program ends
};

// The next step after an attempt ended with `result`; `answer` is the
// operator's answer to AskToForce when it was asked after this result.
OpenStep NextOpenStep(serial::OpenResult result, OpenAttempt attempt,
                      std::optional<platform::Answer> answer = std::nullopt);

// Whether the attempt left a handle for [COM] hCommDev: every device that
// opened, also one whose set-up then failed.
bool LeavesHandle(serial::OpenResult result);

// What sending a block does next.
enum class SendStep {
    Sent,            // done: the block was written
    AskDeviceCheck,  // the write failed: ask whether the device is connected
    WriteAgain,      // the whole block once more
    CloseAndEnd,     // the port closed, the program ended
    Inhibit,         // dropped, and every later block with it
};

// The next step after a write that did (`written`) or did not succeed;
// `answer` is the operator's answer to AskDeviceCheck when it was asked
// after this write.
SendStep NextSendStep(bool written, std::optional<platform::Answer> answer = std::nullopt);

}  // namespace h8::session
