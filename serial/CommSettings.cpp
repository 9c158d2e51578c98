/*
 * Hands the loading and storing of the line settings straight to the settings layer's COM section
 * functions.
 */
#include "serial/CommSettings.h"

#include "settings/Mon0Ini.h"

namespace h8::serial {

CommSettings LoadCommSettings(const settings::IniFile& ini) {
    return settings::LoadComSection(ini);
}

void WriteCommSettings(settings::IniFile& ini, const CommSettings& s) {
    settings::StoreComSection(ini, s);
}

}  // namespace h8::serial
