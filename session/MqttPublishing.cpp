#include <span>

#include "publish/MonitorPublisher.h"
#include "session/Publishing.h"

namespace h8::session {
namespace {

class MqttPublishing final : public Publishing {
  public:
    explicit MqttPublishing(std::unique_ptr<publish::MonitorPublisher> publisher)
        : publisher_(std::move(publisher)) {}

    void OnFrame(const records::RecordStamp& at, const protocol::MonitorFrame& frame) override {
        publisher_->PublishFrame(at.wall, frame.bytes, frame.value1, frame.value2);
    }
    void OnParamsSent(const records::RecordStamp& at, const records::SentParams& params) override {
        // The buffer is longer than the frame that goes out.
        publisher_->PublishSet(at.wall, params.values,
                               std::span(params.frame).first(protocol::kParamFrameSize));
    }
    // The broker hears of a 設定 only when the controller got it whole.
    void OnParamsShort(const records::RecordStamp&, const records::SentParams&,
                       std::int32_t) override {}
    // The line's own troubles are not published.
    void OnPortLost(const records::RecordStamp&, const std::string&, const std::string&) override {}
    void OnPortBack(const records::RecordStamp&, const std::string&) override {}
    void OnPortClosed(const records::RecordStamp&, const std::string&) override {}
    void OnPortOpened(const records::RecordStamp&, const std::string&) override {}
    void Stop(int graceMs) override { publisher_->Client().Stop(graceMs); }

  private:
    std::unique_ptr<publish::MonitorPublisher> publisher_;
};

}  // namespace

std::unique_ptr<Publishing> StartPublishing(const settings::IniFile& ini, std::string_view hostName,
                                            std::string_view folderName,
                                            std::function<void(const std::string&)> report) {
    auto publisher = publish::StartPublishing(ini, hostName, folderName, std::move(report));
    if (!publisher) return nullptr;
    return std::make_unique<MqttPublishing>(std::move(publisher));
}

}  // namespace h8::session
