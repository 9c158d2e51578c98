#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/MonitorCycle.h"
#include "protocol/ParamFrame.h"

namespace h8::records {

// What 設定 put on the line: the frame and the four numbers it was built from.
struct SentParams {
    protocol::ParamBuffer frame{};
    std::array<double, protocol::kParamBoxCount> values{};  // set temperature, P, I, D
};

// Something that records what the monitor sees, beside ddd.dat (the
// timestamped record, a publisher).  Called on the window's thread, right
// after the event; an implementation must not block and shows no box.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    // A frame the monitoring cycle accepted, after it went to ddd.dat.
    virtual void OnFrame(const protocol::MonitorFrame& frame) = 0;
    // A parameter frame that was written to the port whole.
    virtual void OnParamsSent(const SentParams& params) = 0;
    // A parameter frame whose write timed out after `written` of its bytes
    // (0 to one less than the frame), as when the controller held the line
    // with XOFF: the controller did not get the frame as sent.
    virtual void OnParamsShort(const SentParams& params, std::int32_t written) = 0;
    // The open port went away (`reason` as the platform says it), and came
    // back with the same settings.
    virtual void OnPortLost(const std::string& port, const std::string& reason) = 0;
    virtual void OnPortBack(const std::string& port) = 0;
};

// Hands every event to each sink in the order they were added.
class RecordSinks final : public RecordSink {
  public:
    void Add(RecordSink& sink) { sinks_.push_back(&sink); }
    bool Empty() const { return sinks_.empty(); }

    void OnFrame(const protocol::MonitorFrame& frame) override {
        for (RecordSink* s : sinks_) s->OnFrame(frame);
    }
    void OnParamsSent(const SentParams& params) override {
        for (RecordSink* s : sinks_) s->OnParamsSent(params);
    }
    void OnParamsShort(const SentParams& params, std::int32_t written) override {
        for (RecordSink* s : sinks_) s->OnParamsShort(params, written);
    }
    void OnPortLost(const std::string& port, const std::string& reason) override {
        for (RecordSink* s : sinks_) s->OnPortLost(port, reason);
    }
    void OnPortBack(const std::string& port) override {
        for (RecordSink* s : sinks_) s->OnPortBack(port);
    }

  private:
    std::vector<RecordSink*> sinks_;
};

}  // namespace h8::records
