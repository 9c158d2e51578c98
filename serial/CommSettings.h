#pragma once

#include <cstdint>

namespace h8::settings {
class IniFile;
}

namespace h8::serial {

// The eight list positions of the section "COM", each stored under its own
// key (the rows of settings/Mon0Ini.h): comPort "COMPORT", baudRate
// "BAUDRATE", dataSize "DATASIZE", stopBit "STOPBIT", parity "PARITY", xFlow
// "XFLOW", rxCrLf "RxCRLF", txCrLf "TxCRLF".
struct CommSettings {
    std::int16_t comPort = 0;
    std::int16_t baudRate = 0;
    std::int16_t dataSize = 0;
    std::int16_t stopBit = 0;
    std::int16_t parity = 0;
    std::int16_t xFlow = 0;
    std::int16_t rxCrLf = 0;
    std::int16_t txCrLf = 0;
    bool operator==(const CommSettings&) const = default;
};

// The eight keys of "COM", each with its default, as signed 16-bit values.
CommSettings LoadCommSettings(const settings::IniFile& ini);

// Writes the eight keys of "COM" in their order, as number texts.
void WriteCommSettings(settings::IniFile& ini, const CommSettings& settings);

}  // namespace h8::serial
