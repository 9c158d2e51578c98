#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <optional>

#include "protocol/ParamFrame.h"

namespace h8::serial {
class Transmitter;
}
namespace h8::settings {
class IniFile;
}
namespace h8::platform {
class OperatorPrompt;
}

namespace h8::protocol {

class RecordSink;

// The "設定" button: packs the four boxes into the parameter frame, sends it
// and stores the four values under "SET".  Owns the window's frame buffer.
class SetCommand {
  public:
    // `locale` gives the regional number format of the boxes (the system's
    // in the program).
    SetCommand(serial::Transmitter& transmitter, settings::IniFile& ini,
               platform::OperatorPrompt& prompt, QLocale locale = QLocale::system());

    // Returns the index of the first box that does not hold a valid value,
    // after telling the operator; nothing is then sent or stored.  nullopt
    // once the frame was handed to SendBytes and the keys were written.
    std::optional<int> Execute(const std::array<QString, kParamBoxCount>& boxTexts);

    const ParamBuffer& Buffer() const { return buffer_; }

    // Told of every frame handed to the port, whole or cut short by the
    // write time-out (nullptr: nobody).
    void SetRecordSink(RecordSink* sink) { sink_ = sink; }

  private:
    serial::Transmitter& transmitter_;
    settings::IniFile& ini_;
    platform::OperatorPrompt& prompt_;
    QLocale locale_;
    ParamBuffer buffer_{};
    RecordSink* sink_ = nullptr;
};

}  // namespace h8::protocol
