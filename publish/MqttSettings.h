#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Mon0Ini.h"

namespace h8::publish {

// The first level of the default topic.
inline constexpr const char* kTopicRoot = "h8monitor";

// The section [MQTT] of Mon0.ini; its keys and defaults are rows of
// settings/Mon0Ini.h.
struct MqttSettings {
    std::string host;
    int port = settings::IntDefault(settings::IniKey::MqttPort);
    std::string topic;     // base topic, without a trailing '/'
    std::string clientId;  // empty: the client library makes one up
    int qos = settings::IntDefault(settings::IniKey::MqttQos);
    std::string username;
    std::string passwordFile;
    std::string caFile;  // non-empty: TLS, the broker checked against this CA
};

// What the section asks for: publishing off (no Host), on with these
// settings, or refused with a message for the operator.
struct MqttSettingsResult {
    std::optional<MqttSettings> settings;
    std::string error;  // non-empty when refused
    bool Off() const { return !settings && error.empty(); }
};

// The value of a key of [MQTT], nullopt when the key is missing.
using MqttKeyReader = std::function<std::optional<std::string>(const char* key)>;

// Reads and checks the keys.  `hostName` and `folderName` make the default
// topic h8monitor/<host name>/<application folder name>.
MqttSettingsResult ParseMqttSettings(const MqttKeyReader& read, std::string_view hostName,
                                     std::string_view folderName);

// ParseMqttSettings over the section [MQTT] of the settings file.
MqttSettingsResult ReadMqttSettings(const settings::IniFile& ini, std::string_view hostName,
                                    std::string_view folderName);

// One level of a topic made from a name: the wildcards '+' and '#' and the
// separator '/' become '_', and an empty name becomes "_".
std::string TopicLevel(std::string_view name);

}  // namespace h8::publish
