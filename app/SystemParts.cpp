#include "app/SystemParts.h"

#include <QSysInfo>

#include "platform/Diagnostics.h"
#include "records/CsvRecord.h"
#include "records/DataLog.h"
#include "serial/ComPorts.h"
#include "serial/CommLink.h"
#include "serial/PlatformSerialDevice.h"
#include "serial/WatchedReceiver.h"
#include "session/Publishing.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::app {
namespace {

// The diagnostics seam in the form the records' callbacks take.
void Diagnose(const std::string& line) {
    platform::Diagnose(line);
}

}  // namespace

SystemParts::SystemParts(std::filesystem::path appDir, platform::MsClock& clock,
                         serial::ReceiverMaker makeReceiver)
    : appDir_(std::move(appDir)), clock_(clock), makeReceiver_(std::move(makeReceiver)) {}

session::LineParts SystemParts::MakeLine(serial::ReceiverEvents events) {
    session::LineParts line;
    // Every setting is read from and written to Mon0.ini in the application folder.
    line.ini = std::make_unique<settings::IniFile>(appDir_ / settings::keys::kFileName);
    line.comPorts = std::make_unique<serial::ComPortMap>(*line.ini, serial::SystemSerialPorts);
    line.device = serial::MakePlatformSerialDevice(*line.comPorts);
    auto receiver = makeReceiver_ ? makeReceiver_(*line.device, std::move(events))
                                  : std::make_unique<serial::WatchedReceiver>(*line.device, clock_,
                                                                              std::move(events));
    line.link = std::make_unique<serial::CommLink>(*line.device, std::move(receiver));
    return line;
}

std::unique_ptr<records::DataLog> SystemParts::MakeDataLog() {
    return std::make_unique<records::DataLog>(appDir_ / "ddd.dat");
}

std::unique_ptr<records::CsvRecord> SystemParts::MakeCsvRecord(std::int64_t runStartMs) {
    return std::make_unique<records::CsvRecord>(appDir_ / records::kCsvFileName, runStartMs,
                                                Diagnose);
}

std::unique_ptr<session::Publishing> SystemParts::MakePublishing(const settings::IniFile& ini) {
    // The folder's name as UTF-8: on Windows string() would turn it into the
    // ANSI code page, which need not hold it.
    const std::u8string folderName = appDir_.filename().u8string();
    return session::StartPublishing(ini, QSysInfo::machineHostName().toStdString(),
                                    std::string(folderName.begin(), folderName.end()), Diagnose);
}

}  // namespace h8::app
