/*
 * Starts the publisher and pairs it with the sink that feeds it, so the caller holds one object
 * both for handing over records and for stopping.
 */
#include "app/PublishSink.h"
#include "app/Publishing.h"
#include "publish/MonitorPublisher.h"

namespace h8::app {
namespace {

class MqttPublishing final : public Publishing {
  public:
    explicit MqttPublishing(std::unique_ptr<publish::MonitorPublisher> publisher)
        : publisher_(std::move(publisher)), sink_(*publisher_) {}
    protocol::RecordSink& Sink() override { return sink_; }
    void Stop(int graceMs) override { publisher_->Client().Stop(graceMs); }

  private:
    // Declared before sink_, which keeps a reference to the publisher: it is built first and
    // destroyed last.
    std::unique_ptr<publish::MonitorPublisher> publisher_;
    PublishSink sink_;
};

}  // namespace

std::unique_ptr<Publishing> StartPublishing(const settings::IniFile& ini, std::string_view hostName,
                                            std::string_view folderName,
                                            std::function<void(const std::string&)> report) {
    auto publisher = publish::StartPublishing(ini, hostName, folderName, std::move(report));
    // The constructor dereferences the publisher unchecked, so null must be passed on here.
    if (!publisher) return nullptr;
    return std::make_unique<MqttPublishing>(std::move(publisher));
}

}  // namespace h8::app
