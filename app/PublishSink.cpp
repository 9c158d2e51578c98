#include "app/PublishSink.h"

#include <span>

#include "publish/MonitorPublisher.h"

namespace h8::app {

void PublishSink::OnFrame(const protocol::MonitorFrame& frame) {
    publisher_.PublishFrame(frame.bytes, frame.value1, frame.value2);
}

void PublishSink::OnParamsSent(const protocol::SentParams& params) {
    // The buffer is longer than the frame that goes out.
    publisher_.PublishSet(params.values, std::span(params.frame).first(protocol::kParamFrameSize));
}

}  // namespace h8::app
