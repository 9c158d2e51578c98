#include "protocol/SetCommand.h"

#include "platform/OperatorPrompt.h"
#include "protocol/Messages.h"
#include "protocol/RecordSink.h"
#include "serial/Transmitter.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/NumberText.h"

namespace h8::protocol {

SetCommand::SetCommand(serial::Transmitter& transmitter, settings::IniFile& ini,
                       platform::OperatorPrompt& prompt, QLocale locale)
    : transmitter_(transmitter), ini_(ini), prompt_(prompt), locale_(std::move(locale)) {}

std::optional<int> SetCommand::Execute(const std::array<QString, kParamBoxCount>& boxTexts) {
    if (const auto failed = FillParamFrame(buffer_, boxTexts, locale_)) {
        prompt_.Ask(InvalidValueMessage(*failed), platform::Buttons::Ok,
                    platform::Icon::Exclamation);
        return failed;
    }

    // Nothing goes out while transmissions are inhibited, nor when the
    // operator answers a failed write with Ignore (which inhibits them).
    std::int32_t written = 0;
    const bool sent = transmitter_.SendBytes(std::span(buffer_.data(), kParamFrameSize), &written);

    // Stored is the number the text denotes, in the file's own form, not the
    // text as typed.  The texts converted a moment ago, so each does again.
    SentParams params{buffer_, {}};
    for (std::size_t box = 0; box < kParamBoxCount; ++box) {
        const double number = TextToNumber(boxTexts[box], locale_).value_or(0.0);
        params.values[box] = number;
        ini_.PutIniString(settings::keys::kSet, settings::keys::kSetKeys[box],
                          settings::NumberText(number));
    }
    // The record tells what reached the line: a frame cut short by the write
    // time-out (the controller holding the line with XOFF) is no 設定 sent.
    if (sent && sink_) {
        if (written == static_cast<std::int32_t>(kParamFrameSize)) {
            sink_->OnParamsSent(params);
        } else {
            sink_->OnParamsShort(params, written);
        }
    }
    return std::nullopt;
}

}  // namespace h8::protocol
