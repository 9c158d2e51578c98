#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "records/RecordSink.h"

namespace h8::settings {
class IniFile;
}

namespace h8::session {

// Publishing what the monitor records to an MQTT broker, as [MQTT] asks:
// a record sink of its own (the line's troubles are not published).
class Publishing : public records::StampedRecordSink {
  public:
    // What still waits for the broker gets `graceMs`, then "offline".
    virtual void Stop(int graceMs) = 0;
};

// Null when [MQTT] names no Host, and null after telling `report` why when
// publishing cannot start (refused settings, an unreadable password file).
std::unique_ptr<Publishing> StartPublishing(const settings::IniFile& ini, std::string_view hostName,
                                            std::string_view folderName,
                                            std::function<void(const std::string&)> report);

}  // namespace h8::session
