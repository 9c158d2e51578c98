#include "session/Transmitter.h"

#include <QString>
#include <optional>

#include "platform/OperatorPrompt.h"
#include "serial/CommLink.h"
#include "session/Messages.h"
#include "session/OpenSteps.h"
#include "session/PortOpener.h"

namespace h8::session {

Transmitter::Transmitter(serial::CommLink& link, PortOpener& opener,
                         platform::OperatorPrompt& prompt)
    : link_(link), opener_(opener), prompt_(prompt) {}

SendOutcome Transmitter::SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written) {
    std::int32_t took = 0;
    if (written != nullptr) *written = 0;
    if (txInhibit_) return SendOutcome::Dropped;
    bool handed = link_.Write(bytes, took);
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
                handed = link_.Write(bytes, took);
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
