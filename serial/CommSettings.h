#pragma once

#include <cstdint>

#include "settings/Mon0Ini.h"

namespace h8::serial {

// The eight list positions of the section "COM", each stored under its own
// key (the rows of settings/Mon0Ini.h): comPort "COMPORT", baudRate
// "BAUDRATE", dataSize "DATASIZE", stopBit "STOPBIT", parity "PARITY", xFlow
// "XFLOW", rxCrLf "RxCRLF", txCrLf "TxCRLF".
using CommSettings = settings::ComSection;

// The eight keys of "COM", each with its default, as signed 16-bit values.
CommSettings LoadCommSettings(const settings::IniFile& ini);

// Writes the eight keys of "COM" in their order, as number texts.
void WriteCommSettings(settings::IniFile& ini, const CommSettings& settings);

}  // namespace h8::serial
