#pragma once

#include <string>
#include <vector>

#include "records/RecordSink.h"

namespace h8::test {

// Records what a RecordSink is told, one text per event.
class RecordingSink final : public records::RecordSink {
  public:
    void OnFrame(const protocol::MonitorFrame& frame) override {
        events.push_back("frame " + std::to_string(frame.value1) + " " +
                         std::to_string(frame.value2));
    }
    void OnParamsSent(const records::SentParams& params) override {
        std::string e = "set";
        for (double v : params.values) e.append(" ").append(std::to_string(v));
        events.push_back(e);
        frames.push_back(params.frame);
        sources.push_back(params.source);
    }
    void OnParamsShort(const records::SentParams& params, std::int32_t written) override {
        std::string e = "set_short " + std::to_string(written);
        for (double v : params.values) e.append(" ").append(std::to_string(v));
        events.push_back(e);
        frames.push_back(params.frame);
    }
    void OnPortLost(const std::string& port, const std::string& reason) override {
        events.push_back("lost " + port + " " + reason);
    }
    void OnPortBack(const std::string& port) override { events.push_back("back " + port); }
    void OnTestEvent(records::TestEvent event, const std::string& detail) override {
        tests.push_back(std::string(records::TestEventName(event)) + " " + detail);
    }

    std::vector<std::string> events;
    std::vector<protocol::ParamBuffer> frames;
    // The source of each set, and the step tests' events apart from the rest.
    std::vector<std::string> sources;
    std::vector<std::string> tests;
};

}  // namespace h8::test
