#pragma once

#include <filesystem>

#include "serial/FrameReceiver.h"
#include "session/MonitorParts.h"

namespace h8::platform {
class MsClock;
}

namespace h8::app {

// The program's parts on this machine: Mon0.ini, ddd.dat and ddd.csv in the
// application folder, the platform's serial ports, MQTT as [MQTT] asks.
class SystemParts final : public session::MonitorParts {
  public:
    // `makeReceiver` turns the port's bytes into frames; without one, the
    // event-driven serial::WatchedReceiver on `clock`.
    SystemParts(std::filesystem::path appDir, platform::MsClock& clock,
                serial::ReceiverMaker makeReceiver = {});

    session::LineParts MakeLine(serial::ReceiverEvents events) override;
    std::unique_ptr<records::DataLog> MakeDataLog() override;
    std::unique_ptr<records::CsvRecord> MakeCsvRecord(std::int64_t runStartMs) override;
    std::unique_ptr<session::Publishing> MakePublishing(const settings::IniFile& ini) override;

  private:
    std::filesystem::path appDir_;
    platform::MsClock& clock_;
    serial::ReceiverMaker makeReceiver_;
};

}  // namespace h8::app
