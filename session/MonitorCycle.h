#pragma once

#include <cstdint>
#include <span>

#include "records/HeldLineFile.h"

namespace h8::records {
class DataLog;
class RecordSink;
}  // namespace h8::records

namespace h8::session {

class MonitorView;

// What happens to every frame received: shown, plotted, logged, in that order.
class MonitorCycle {
  public:
    MonitorCycle(records::DataLog& log, MonitorView& view);

    // Shows, plots and logs a completed frame, and returns what the line
    // did to a fault of ddd.dat.  A frame shorter than five bytes (a failed
    // read reports none) is dropped: it carries no two values that were
    // sent as one.
    records::FaultChange OnFrame(std::span<const std::uint8_t> frame);

    // Told of every accepted frame after ddd.dat (nullptr: nobody).
    void SetRecordSink(records::RecordSink* sink) { sink_ = sink; }

  private:
    records::DataLog& log_;
    MonitorView& view_;
    records::RecordSink* sink_ = nullptr;
};

}  // namespace h8::session
