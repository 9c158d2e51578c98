#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "protocol/ParamFrame.h"
#include "session/Envelope.h"

namespace h8::settings {
class IniFile;
}
namespace h8::platform {
class OperatorPrompt;
}
namespace h8::records {
class RecordSink;
}

namespace h8::session {

class Transmitter;

// The four parameter texts as [SET] holds them, in box order; "???" where
// none is stored.
std::array<QString, protocol::kParamBoxCount> StoredParamTexts(const settings::IniFile& ini);
// The four numbers [SET] holds; nullopt unless all four read as numbers.
std::optional<ParamValues> StoredParamValues(const settings::IniFile& ini);

// How a press of 設定 ended.
struct SetOutcome {
    // The first box that does not hold a valid value; the operator has been
    // told, and nothing was sent or stored.
    std::optional<int> failedBox;
    // The operator answered a failed write with Abort: the port has been
    // closed, nothing was stored, and the program ends
    // (ExitStatus::TransmitAbandoned).
    bool abandoned = false;

    bool operator==(const SetOutcome&) const = default;
};

// The "設定" button: builds the parameter frame from the four boxes, sends it
// and stores the four values under "SET".  Holds the window's frame buffer.
class SetCommand {
  public:
    // `locale` gives the regional number format of the boxes (the system's
    // in the program).
    SetCommand(Transmitter& transmitter, settings::IniFile& ini, platform::OperatorPrompt& prompt,
               QLocale locale = QLocale::system());

    // SetOutcome{} once the frame was handed to SendBytes and the keys were
    // written (also when SendBytes dropped it).
    SetOutcome Execute(const std::array<QString, protocol::kParamBoxCount>& boxTexts);
    // The same path for a 設定 that a request caused: `source` names it in
    // the record and the published message; a refusal is returned, not told.
    SetOutcome ExecuteFor(const std::array<QString, protocol::kParamBoxCount>& boxTexts,
                          const std::string& source);
    // Whether the last Execute put its frame on the line whole.
    bool LastReachedLine() const { return reachedLine_; }
    // Why [LIMITS] refused the last Execute's values (then nothing was sent
    // or stored; the operator has been told when the 設定 was the
    // operator's own); nullopt when it did not.
    const std::optional<Refusal>& LastRefusal() const { return refused_; }

    const protocol::ParamBuffer& Buffer() const { return buffer_; }

    // Told of every frame handed to the port, whole or cut short by the
    // write time-out (nullptr: nobody).
    void SetRecordSink(records::RecordSink* sink) { sink_ = sink; }

  private:
    SetOutcome Send(const std::array<QString, protocol::kParamBoxCount>& boxTexts,
                    const std::string& source, bool operatorOwn);

    Transmitter& transmitter_;
    settings::IniFile& ini_;
    platform::OperatorPrompt& prompt_;
    QLocale locale_;
    protocol::ParamBuffer buffer_{};
    records::RecordSink* sink_ = nullptr;
    bool reachedLine_ = false;
    std::optional<Refusal> refused_;
};

}  // namespace h8::session
