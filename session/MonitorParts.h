#pragma once

#include <cstdint>
#include <memory>

#include "serial/FrameReceiver.h"

namespace h8::settings {
class IniFile;
}
namespace h8::serial {
class CommLink;
class ComPortMap;
class SerialDevice;
}  // namespace h8::serial
namespace h8::records {
class CsvRecord;
class DataLog;
}  // namespace h8::records

namespace h8::session {

class Publishing;

// The settings file and the line, as one start-up builds them.
struct LineParts {
    std::unique_ptr<settings::IniFile> ini;
    std::unique_ptr<serial::ComPortMap> comPorts;
    std::unique_ptr<serial::SerialDevice> device;
    // Over `device`, its receiver telling the session's events.
    std::unique_ptr<serial::CommLink> link;
};

// What the session works over, built by the composition root (app/, a test's
// fakes).  The session calls each at the moment start-up reaches it and owns
// what it gets for the life of the process; whether a part is wanted at all
// is the session's decision.
class MonitorParts {
  public:
    virtual ~MonitorParts() = default;
    // After the instance lock, in the application folder: Mon0.ini, the
    // port map, the device and the link whose receiver raises `events`.
    virtual LineParts MakeLine(serial::ReceiverEvents events) = 0;
    // Once the port is open: ddd.dat.
    virtual std::unique_ptr<records::DataLog> MakeDataLog() = 0;
    // When [LOGCSV] asks for it: ddd.csv, its run started at `runStartMs`.
    virtual std::unique_ptr<records::CsvRecord> MakeCsvRecord(std::int64_t runStartMs) = 0;
    // Publishing as [MQTT] in `ini` asks; null when it names no Host or
    // cannot start (said on stderr).
    virtual std::unique_ptr<Publishing> MakePublishing(const settings::IniFile& ini) = 0;
};

}  // namespace h8::session
