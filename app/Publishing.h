#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace h8::settings {
class IniFile;
}
namespace h8::protocol {
class RecordSink;
}

namespace h8::app {

// Publishing what the monitor records to an MQTT broker, as [MQTT] asks.
class Publishing {
  public:
    virtual ~Publishing() = default;
    // Where the monitor hands its frames and 設定 values.
    virtual protocol::RecordSink& Sink() = 0;
    // What still waits for the broker gets `graceMs`, then "offline".
    virtual void Stop(int graceMs) = 0;
};

// Null when [MQTT] names no Host, and null after telling `report` why when
// publishing cannot start (refused settings, an unreadable password file).
std::unique_ptr<Publishing> StartPublishing(const settings::IniFile& ini, std::string_view hostName,
                                            std::string_view folderName,
                                            std::function<void(const std::string&)> report);

}  // namespace h8::app
