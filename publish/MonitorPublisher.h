#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"
#include "publish/MqttClient.h"

namespace h8::settings {
class IniFile;
}

namespace h8::publish {

using platform::LocalTime;

// What the monitor publishes: each accepted frame to <topic>/frame and each
// parameter frame sent by 設定 to <topic>/set, as JSON with a sequence
// number of its own counting from 1 at each start.  Each call only builds
// a short text and queues it; the client's thread does the rest.
class MonitorPublisher {
  public:
    explicit MonitorPublisher(std::unique_ptr<MqttClient> client);

    // `at`: when the frame was recorded (the stamp ddd.csv carries too).
    void PublishFrame(const LocalTime& at, std::span<const std::uint8_t> bytes, std::int32_t value1,
                      std::int32_t value2);
    void PublishSet(const LocalTime& at, const std::array<double, 4>& values,
                    std::span<const std::uint8_t> frame, std::string_view source = {});

    MqttClient& Client() { return *client_; }

  private:
    std::unique_ptr<MqttClient> client_;
    std::uint64_t frameSeq_ = 0;
    std::uint64_t setSeq_ = 0;
};

// Reads [MQTT] and starts publishing: nullptr when the section has no Host,
// and nullptr after telling `report` why when the settings or the password
// file are refused.  `report` also gets the client's connection news.
std::unique_ptr<MonitorPublisher> StartPublishing(const settings::IniFile& ini,
                                                  std::string_view hostName,
                                                  std::string_view folderName,
                                                  MqttClient::Report report);

}  // namespace h8::publish
