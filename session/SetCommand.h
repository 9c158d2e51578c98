#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <optional>

#include "protocol/ParamFrame.h"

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

    const protocol::ParamBuffer& Buffer() const { return buffer_; }

    // Told of every frame handed to the port, whole or cut short by the
    // write time-out (nullptr: nobody).
    void SetRecordSink(records::RecordSink* sink) { sink_ = sink; }

  private:
    Transmitter& transmitter_;
    settings::IniFile& ini_;
    platform::OperatorPrompt& prompt_;
    QLocale locale_;
    protocol::ParamBuffer buffer_{};
    records::RecordSink* sink_ = nullptr;
};

}  // namespace h8::session
