/*
 * Turns the MQTT section of the ini file into checked settings. ReadMqttSettings loads the section
 * and wraps it as a key reader; ParseMqttSettings does the checking through that reader alone, so
 * it needs no file. The result is settings, an error text, or neither when no host is given, and
 * the first bad key ends the parse.
 */
#include "publish/MqttSettings.h"

#include <charconv>

#include "settings/IniFile.h"

namespace h8::publish {
namespace {

using settings::IniKey;

// Strips spaces and tabs only; a text of nothing else becomes empty and so counts as not given.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A whole decimal number in [low, high], nothing else in the text.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign. "1883x" stops at the x and fails the ptr
    // test, a number too big for int sets ec, and an empty text fails as well.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

std::string Refused(const std::string& why) {
    return "MQTT publishing is off: " + why;
}

}  // namespace

// Makes a name usable as one topic level: '+' and '#' are MQTT wildcards, '/' would start another
// level and a null character is not allowed. "line/2+" becomes "line_2_".
std::string TopicLevel(std::string_view name) {
    std::string level(name);
    for (char& c : level) {
        if (c == '+' || c == '#' || c == '/' || c == '\0') c = '_';
    }
    return level.empty() ? std::string("_") : level;
}

MqttSettingsResult ParseMqttSettings(const MqttKeyReader& read, std::string_view hostName,
                                     std::string_view folderName) {
    // A missing key and a blank one both come out empty, and are treated alike below.
    const auto value = [&read](IniKey key) {
        return Trimmed(read(settings::Key(key)).value_or(""));
    };

    MqttSettings s;
    s.host = value(IniKey::MqttHost);
    // Returned before the other keys are looked at, so mistakes in them go unreported while there
    // is no host.
    if (s.host.empty()) return {};

    // An empty value keeps the default that MqttSettings starts with.
    if (const std::string port = value(IniKey::MqttPort); !port.empty()) {
        const auto number = WholeNumber(port, 1, 65535);
        if (!number)
            return {std::nullopt, Refused("Port=" + port + " is not a port number (1 to 65535)")};
        s.port = *number;
    }
    if (const std::string qos = value(IniKey::MqttQos); !qos.empty()) {
        const auto number = WholeNumber(qos, 0, 2);
        if (!number) return {std::nullopt, Refused("Qos=" + qos + " must be 0, 1 or 2")};
        s.qos = *number;
    }

    s.topic = value(IniKey::MqttTopic);
    if (s.topic.empty()) {
        s.topic =
            std::string(kTopicRoot) + "/" + TopicLevel(hostName) + "/" + TopicLevel(folderName);
    } else {
        while (!s.topic.empty() && s.topic.back() == '/') s.topic.pop_back();
        // Trailing slashes are gone by now, since subtopics bring their own: "plant/a//" has
        // become "plant/a". An empty topic here means the key held slashes only.
        if (s.topic.empty() || s.topic.find_first_of("+#") != std::string::npos) {
            return {std::nullopt,
                    Refused("Topic=" + value(IniKey::MqttTopic) +
                            " is not a topic one can publish to (no '+' or '#', not only '/')")};
        }
    }

    s.clientId = value(IniKey::MqttClientId);
    s.username = value(IniKey::MqttUsername);
    s.passwordFile = value(IniKey::MqttPasswordFile);
    s.caFile = value(IniKey::MqttCaFile);
    // The reverse is accepted: a username without a password file connects with no password.
    if (!s.passwordFile.empty() && s.username.empty()) {
        return {std::nullopt, Refused("PasswordFile is set but Username is not")};
    }
    return {std::move(s), {}};
}

MqttSettingsResult ReadMqttSettings(const settings::IniFile& ini, std::string_view hostName,
                                    std::string_view folderName) {
    const settings::SectionTexts texts = settings::LoadMqttSection(ini);
    // Holds texts by reference, which is enough because the reader is used only during the call
    // below.
    const auto read = [&texts](const char* key) -> std::optional<std::string> {
        const auto it = texts.find(key);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    };
    return ParseMqttSettings(read, hostName, folderName);
}

}  // namespace h8::publish
