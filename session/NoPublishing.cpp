#include "session/Publishing.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::session {

// The Windows build has no MQTT client library; a configured broker is
// told about once and the monitor runs on without it.
std::unique_ptr<Publishing> StartPublishing(const settings::IniFile& ini,
                                            std::string_view /*hostName*/,
                                            std::string_view /*folderName*/,
                                            std::function<void(const std::string&)> report) {
    const settings::SectionTexts mqtt = settings::LoadMqttSection(ini);
    const auto host = mqtt.find(settings::Key(settings::IniKey::MqttHost));
    if (host != mqtt.end() && !host->second.empty() && report) {
        report("MQTT publishing is not part of this build; [MQTT] Host is ignored");
    }
    return nullptr;
}

}  // namespace h8::session
