#include "serial/CommSettings.h"

#include "settings/Mon0Ini.h"

namespace h8::serial {

CommSettings LoadCommSettings(const settings::IniFile& ini) {
    const settings::ComSection c = settings::LoadComSection(ini);
    return {c.comPort, c.baudRate, c.dataSize, c.stopBit, c.parity, c.xFlow, c.rxCrLf, c.txCrLf};
}

void WriteCommSettings(settings::IniFile& ini, const CommSettings& s) {
    settings::StoreComSection(
        ini, {s.comPort, s.baudRate, s.dataSize, s.stopBit, s.parity, s.xFlow, s.rxCrLf, s.txCrLf});
}

}  // namespace h8::serial
