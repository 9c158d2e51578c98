/*
 * Puts the operator's prompts around the link's open and close. OpenCommPort repeats its attempts
 * while the device is missing, then records the handle and tells whether the port is ready for
 * use. The two close methods differ in what a failed close leaves behind. Whether a port is open
 * is known to the link alone, so the open and close methods ask it first.
 */
#include "serial/PortOpener.h"

#include <QString>

#include "platform/OperatorPrompt.h"
#include "platform/ProcessExit.h"
#include "serial/CommLink.h"
#include "serial/Messages.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/NumberText.h"

namespace h8::serial {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

PortOpener::PortOpener(CommLink& link, settings::IniFile& ini, platform::OperatorPrompt& prompt,
                       platform::ProcessExit& exit)
    : link_(link), ini_(ini), prompt_(prompt), exit_(exit) {}

bool PortOpener::OpenCommPort(CommSettings& settings, const ShowDialog& showDialog) {
    if (link_.PortOpen()) {
        prompt_.Ask(Text(messages::kAlreadyOpen), Buttons::Ok, Icon::None);
        return false;
    }

    OpenResult result = link_.Open(settings);
    while (result == OpenResult::DeviceMissing) {
        const Answer answer =
            prompt_.Ask(Text(messages::kCannotOpenForce), Buttons::YesNo, Icon::None);
        if (answer == Answer::Yes) {
            // Forcing means one more attempt on the same device; a handle
            // recorded by another run would name nothing of ours.
            result = link_.Open(settings);
            // Any other result here means the device itself opened, so the loop ends and the
            // handle is recorded below.
            if (result != OpenResult::DeviceMissing) break;
            prompt_.Ask(Text(messages::kInitFailed), Buttons::Ok, Icon::None);
            exit_.EndNow(platform::ExitStatus::PortNotInitialised);
        }
        // Without a dialog the next attempt uses the same settings, and the question comes back if
        // the device is still missing.
        if (showDialog) showDialog(settings);
        result = link_.Open(settings);
    }

    // The device opened: its handle is on record, also when its set-up fails.
    ini_.PutIniString(settings::keys::kCom, settings::keys::kHCommDev,
                      settings::NumberText(link_.hCommDev()));

    if (result == OpenResult::QueuesRefused) {
        prompt_.Ask(Text(messages::kInitFailed), Buttons::Ok, Icon::None);
        exit_.EndNow(platform::ExitStatus::PortNotInitialised);
    }
    // A refused line has been closed again without a message.
    return result == OpenResult::Opened;
}

void PortOpener::CloseCommPort() {
    if (!link_.PortOpen()) return;
    if (!link_.Close()) prompt_.Ask(Text(messages::kCloseFailed), Buttons::Ok, Icon::Exclamation);
}

void PortOpener::CloseForNewSettings() {
    if (!link_.PortOpen()) return;
    // Counting the port closed even on failure keeps the next OpenCommPort from stopping at its
    // already-open check.
    if (!link_.Close(FailedClose::CountClosed)) {
        prompt_.Ask(Text(messages::kCloseFailed), Buttons::Ok, Icon::Exclamation);
    }
}

void PortOpener::SaveCommSettings(const CommSettings& settings) {
    // The close comes before the write, and the keys are written whether or not it succeeds; a
    // later open applies them.
    CloseCommPort();
    WriteCommSettings(ini_, settings);
}

}  // namespace h8::serial
