#include "session/SetCommand.h"

#include "platform/OperatorPrompt.h"
#include "records/RecordSink.h"
#include "session/Messages.h"
#include "session/Transmitter.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::session {

std::array<QString, protocol::kParamBoxCount> StoredParamTexts(const settings::IniFile& ini) {
    static_assert(protocol::kParamBoxCount == settings::kSetCount);
    // In the encoding the file was read in (not the system's code page).
    const auto stored = settings::LoadSetTexts(ini);
    std::array<QString, protocol::kParamBoxCount> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = QString::fromUtf8(stored[i]);
    return texts;
}

SetCommand::SetCommand(Transmitter& transmitter, settings::IniFile& ini,
                       platform::OperatorPrompt& prompt, QLocale locale)
    : transmitter_(transmitter), ini_(ini), prompt_(prompt), locale_(std::move(locale)) {}

SetOutcome SetCommand::Execute(const std::array<QString, protocol::kParamBoxCount>& boxTexts) {
    const protocol::ParamFrameBuild build = protocol::BuildParamFrame(buffer_, boxTexts, locale_);
    // The window's buffer keeps what was rewritten, also up to a failing box.
    buffer_ = build.frame;
    if (build.failedBox) {
        prompt_.Ask(messages::InvalidValueMessage(*build.failedBox), platform::Buttons::Ok,
                    platform::Icon::Exclamation);
        return {build.failedBox};
    }

    // Nothing goes out while transmissions are inhibited, nor when the
    // operator answers a failed write with Ignore (which inhibits them).
    // The record tells what reached the line: each write cut short by the
    // time-out (the controller holding the line with XOFF) is a row of its
    // own, before the operator is asked, and no 設定 sent.
    const records::SentParams params{buffer_, build.values};
    const SendOutcome sent =
        transmitter_.SendBytes(std::span(buffer_.data(), protocol::kParamFrameSize), nullptr,
                               [this, &params](std::int32_t written) {
                                   if (sink_) sink_->OnParamsShort(params, written);
                               });
    // Abort ends the program where it stands: nothing is stored.
    if (sent == SendOutcome::Abandoned) return {std::nullopt, true};

    // Stored is the number the text denotes, in the file's own form, not the
    // text as typed.
    settings::StoreSetValues(ini_, build.values);
    if (sent == SendOutcome::Sent && sink_) sink_->OnParamsSent(params);
    return {};
}

}  // namespace h8::session
