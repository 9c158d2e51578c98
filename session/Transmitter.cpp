#include "session/Transmitter.h"

#include <QString>
#include <optional>

#include "platform/Diagnostics.h"
#include "platform/OperatorPrompt.h"
#include "serial/CommLink.h"
#include "session/Messages.h"
#include "session/OpenSteps.h"
#include "session/PortOpener.h"

namespace h8::session {

Transmitter::Transmitter(serial::CommLink& link, PortOpener& opener,
                         platform::OperatorPrompt& prompt)
    : link_(link), opener_(opener), prompt_(prompt) {}

SendOutcome Transmitter::SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written,
                                   const ShortWrite& onShort) {
    std::int32_t took = 0;
    if (written != nullptr) *written = 0;
    if (txInhibit_) return SendOutcome::Dropped;
    const auto size = static_cast<std::int32_t>(bytes.size());
    // A write the time-out cut short left the controller without the block
    // as sent: the operator hears of it as of a failed one.
    const auto write = [&] {
        if (!link_.Write(bytes, took)) return false;
        if (took >= size) return true;
        platform::Diagnose("a transmission was cut short: " + std::to_string(took) + " of its " +
                           std::to_string(size) +
                           " bytes went out before the write timed out (the line held by flow "
                           "control, XOFF); 設定 did not reach the controller as sent");
        if (onShort) onShort(took);
        return false;
    };
    bool handed = write();
    std::optional<platform::Answer> answer;
    for (;;) {
        switch (NextSendStep(handed, answer)) {
            case SendStep::Sent:
                if (written != nullptr) *written = took;
                return SendOutcome::Sent;
            case SendStep::AskDeviceCheck:
                answer = prompt_.Ask(QString::fromUtf8(messages::kDeviceCheck),
                                     platform::Buttons::AbortRetryIgnore, platform::Icon::None);
                continue;
            case SendStep::WriteAgain:
                handed = write();
                answer.reset();
                continue;
            case SendStep::CloseAndEnd:
                opener_.CloseCommPort();
                return SendOutcome::Abandoned;
            case SendStep::Inhibit:
                txInhibit_ = true;
                return SendOutcome::Dropped;
        }
    }
}

}  // namespace h8::session
