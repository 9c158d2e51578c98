/*
 * Writes a block in a loop that ends with a successful write or the operator's decision, so the
 * caller waits as long as the prompt is up. The inhibit flag set by Ignore outlives the call:
 * later blocks return false before the link is touched.
 */
#include "serial/Transmitter.h"

#include <QString>

#include "platform/OperatorPrompt.h"
#include "platform/ProcessExit.h"
#include "serial/CommLink.h"
#include "serial/Messages.h"
#include "serial/PortOpener.h"

namespace h8::serial {

Transmitter::Transmitter(CommLink& link, PortOpener& opener, platform::OperatorPrompt& prompt,
                         platform::ProcessExit& exit)
    : link_(link), opener_(opener), prompt_(prompt), exit_(exit) {}

bool Transmitter::SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written) {
    std::int32_t took = 0;
    // Cleared before the inhibit check, so that a dropped block reports 0.
    if (written != nullptr) *written = 0;
    if (txInhibit_) return false;
    for (;;) {
        if (link_.Write(bytes, took)) {
            if (written != nullptr) *written = took;
            return true;
        }

        using platform::Answer;
        switch (prompt_.Ask(QString::fromUtf8(messages::kDeviceCheck),
                            platform::Buttons::AbortRetryIgnore, platform::Icon::None)) {
            case Answer::Abort:
                opener_.CloseCommPort();
                // This case has no break; it relies on EndNow not returning.
                exit_.EndNow(platform::ExitStatus::TransmitAbandoned);
            case Answer::Retry:
                continue;
            default:  // Ignore; the box offers nothing else
                txInhibit_ = true;
                return false;
        }
    }
}

}  // namespace h8::serial
