#pragma once

#include <cstdint>

namespace h8::settings {
class IniFile;
}

namespace h8::serial {

// The eight list positions of the section "COM".
struct CommSettings {
    std::int16_t COMPORT = 0;
    std::int16_t BAUDRATE = 0;
    std::int16_t DATASIZE = 0;
    std::int16_t STOPBIT = 0;
    std::int16_t PARITY = 0;
    std::int16_t XFLOW = 0;
    std::int16_t RxCRLF = 0;
    std::int16_t TxCRLF = 0;
    bool operator==(const CommSettings&) const = default;
};

// The eight keys of "COM", each with its default, as signed 16-bit values.
CommSettings LoadCommSettings(const settings::IniFile& ini);

// Writes the eight keys of "COM" in their order, as number texts.
void WriteCommSettings(settings::IniFile& ini, const CommSettings& settings);

}  // namespace h8::serial
