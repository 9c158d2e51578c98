/*
 * Opens and closes the serial port with the operator in the loop. After each attempt NextOpenStep
 * picks a step from the result, the kind of attempt and the answer, and OpenCommPort carries steps
 * out until one returns an outcome. The link holds the open state and the handle, which
 * RecordHandle copies to the ini file. Both closing methods do nothing on a closed port.
 */
#include "session/PortOpener.h"

#include <QString>
#include <optional>

#include "platform/OperatorPrompt.h"
#include "serial/CommLink.h"
#include "session/Messages.h"
#include "session/OpenSteps.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::session {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using serial::OpenResult;

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

PortOpener::PortOpener(serial::CommLink& link, settings::IniFile& ini,
                       platform::OperatorPrompt& prompt)
    : link_(link), ini_(ini), prompt_(prompt) {}

OpenOutcome PortOpener::OpenCommPort(serial::CommSettings& settings, const ShowDialog& showDialog) {
    // An open port is not opened again; the result is set here so that the loop still tells the
    // operator.
    OpenResult result = link_.PortOpen() ? OpenResult::AlreadyOpen : link_.Open(settings);
    OpenAttempt attempt = OpenAttempt::Plain;
    std::optional<Answer> answer;
    for (;;) {
        // A missing device, for example: Plain without an answer asks, Yes leads to a Forced
        // attempt, and a second DeviceMissing then ends in SetUpFailed.
        switch (NextOpenStep(result, attempt, answer)) {
            case OpenStep::AskToForce:
                answer = prompt_.Ask(Text(messages::kCannotOpenForce), Buttons::YesNo, Icon::None);
                // The result is unchanged, so the next round judges the same failure again, this
                // time with the answer.
                continue;
            case OpenStep::ForceOpen:
                // Forcing means one more attempt on the same device; a handle
                // recorded by another run would name nothing of ours.
                result = link_.Open(settings);
                attempt = OpenAttempt::Forced;
                answer.reset();
                continue;
            case OpenStep::ShowDialogAndRetry:
                // With no callback the settings stay as they were, and the same device is tried
                // again.
                if (showDialog) settings = showDialog(settings);
                result = link_.Open(settings);
                attempt = OpenAttempt::Plain;
                // If the old No stayed, another missing device would bring up the dialog again
                // without the question.
                answer.reset();
                continue;
            case OpenStep::TellAlreadyOpen:
                prompt_.Ask(Text(messages::kAlreadyOpen), Buttons::Ok, Icon::None);
                return OpenOutcome::AlreadyOpen;
            case OpenStep::TellInitFailedAndEnd:
                // A device that opened is on record, also when its set-up failed.
                if (LeavesHandle(result)) RecordHandle();
                prompt_.Ask(Text(messages::kInitFailed), Buttons::Ok, Icon::None);
                return OpenOutcome::SetUpFailed;
            case OpenStep::Opened:
                RecordHandle();
                return OpenOutcome::Opened;
            case OpenStep::NotOpened:
                // A refused line has been closed again without a message.
                RecordHandle();
                return OpenOutcome::NotOpened;
        }
    }
}

bool PortOpener::ReopenQuietly(const serial::CommSettings& settings) {
    const OpenResult result = link_.Open(settings);
    // AlreadyOpen gives false here too, so the port must be closed before this call.
    if (result != OpenResult::Opened) return false;
    // As every open of the device: its handle goes on record.
    RecordHandle();
    return true;
}

void PortOpener::RecordHandle() {
    settings::StoreComHandle(ini_, link_.hCommDev());
}

void PortOpener::CloseCommPort() {
    if (!link_.PortOpen()) return;
    if (!link_.Close()) prompt_.Ask(Text(messages::kCloseFailed), Buttons::Ok, Icon::Exclamation);
}

void PortOpener::CloseForNewSettings() {
    if (!link_.PortOpen()) return;
    if (!link_.Close(serial::FailedClose::CountClosed)) {
        prompt_.Ask(Text(messages::kCloseFailed), Buttons::Ok, Icon::Exclamation);
    }
}

void PortOpener::SaveCommSettings(const serial::CommSettings& settings) {
    CloseCommPort();
    serial::WriteCommSettings(ini_, settings);
}

}  // namespace h8::session
