/*
 * Turns monitor frames and parameter sets into JSON messages and hands them to an MQTT client that
 * the publisher owns. StartPublishing reads the settings, then the password, then starts the
 * client, and a publisher exists only once all of that has succeeded. A null result means
 * publishing is off or a step failed; only a failure calls `report`.
 */
#include "publish/MonitorPublisher.h"

#include "publish/MqttMessages.h"
#include "publish/MqttSettings.h"
#include "publish/PasswordFile.h"

namespace h8::publish {

MonitorPublisher::MonitorPublisher(std::unique_ptr<MqttClient> client)
    : client_(std::move(client)) {}

void MonitorPublisher::PublishFrame(const LocalTime& at, std::span<const std::uint8_t> bytes,
                                    std::int32_t value1, std::int32_t value2) {
    // The number is used up by the call itself, whatever Publish does with the message; frames and
    // sets count separately.
    client_->Publish("/frame", FrameJson(++frameSeq_, IsoLocalTime(at), value1, value2, bytes));
}

void MonitorPublisher::PublishSet(const LocalTime& at, const std::array<double, 4>& values,
                                  std::span<const std::uint8_t> frame, std::string_view source) {
    client_->Publish("/set", SetJson(++setSeq_, IsoLocalTime(at), values, frame, source));
}

std::unique_ptr<MonitorPublisher> StartPublishing(const settings::IniFile& ini,
                                                  std::string_view hostName,
                                                  std::string_view folderName,
                                                  MqttClient::Report report) {
    MqttSettingsResult parsed = ReadMqttSettings(ini, hostName, folderName);
    if (parsed.Off()) return nullptr;
    if (!parsed.settings) {
        report(parsed.error);
        return nullptr;
    }
    // Stays nullopt when no password file is named, which the client can tell from an empty
    // password.
    std::optional<std::string> password;
    if (!parsed.settings->passwordFile.empty()) {
        PasswordResult read = ReadPasswordFile(parsed.settings->passwordFile);
        if (!read.password) {
            report(read.error);
            return nullptr;
        }
        password = std::move(read.password);
    }
    // `parsed.settings` is moved from here, so read the password file's path before this; `report`
    // is not moved, as a failed Start still needs it.
    auto client =
        std::make_unique<MqttClient>(std::move(*parsed.settings), std::move(password), report);
    if (const std::string error = client->Start(); !error.empty()) {
        report(error);
        return nullptr;
    }
    return std::make_unique<MonitorPublisher>(std::move(client));
}

}  // namespace h8::publish
