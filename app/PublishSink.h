#pragma once

#include "protocol/RecordSink.h"

namespace h8::publish {
class MonitorPublisher;
}

namespace h8::app {

// Hands what the monitor records on to the MQTT publisher.
class PublishSink final : public protocol::RecordSink {
  public:
    explicit PublishSink(publish::MonitorPublisher& publisher) : publisher_(publisher) {}

    void OnFrame(const protocol::MonitorFrame& frame) override;
    void OnParamsSent(const protocol::SentParams& params) override;
    // The broker hears of a 設定 only when the controller got it whole.
    void OnParamsShort(const protocol::SentParams&, std::int32_t) override {}
    // The line's own troubles are not published.
    void OnPortLost(const std::string&, const std::string&) override {}
    void OnPortBack(const std::string&) override {}

  private:
    publish::MonitorPublisher& publisher_;
};

}  // namespace h8::app
