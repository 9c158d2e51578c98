#include "session/Transmitter.h"

#include <QString>
#include <optional>

#include "platform/OperatorPrompt.h"
#include "platform/ProcessExit.h"
#include "serial/CommLink.h"
#include "session/Messages.h"
#include "session/OpenSteps.h"
#include "session/PortOpener.h"

namespace h8::session {

Transmitter::Transmitter(serial::CommLink& link, PortOpener& opener,
                         platform::OperatorPrompt& prompt, platform::ProcessExit& exit)
    : link_(link), opener_(opener), prompt_(prompt), exit_(exit) {}

bool Transmitter::SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written) {
    std::int32_t took = 0;
    if (written != nullptr) *written = 0;
    if (txInhibit_) return false;
    bool handed = link_.Write(bytes, took);
    std::optional<platform::Answer> answer;
    for (;;) {
        switch (NextSendStep(handed, answer)) {
            case SendStep::Sent:
                if (written != nullptr) *written = took;
                return true;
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
                exit_.EndNow(platform::ExitStatus::TransmitAbandoned);
                return false;
            case SendStep::Inhibit:
                txInhibit_ = true;
                return false;
        }
    }
}

}  // namespace h8::session
