#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "records/HeldLineFile.h"

namespace h8::records {
class DataLog;
class RecordSink;
}  // namespace h8::records

namespace h8::protocol {

class MonitorView;

// The first five bytes of a received frame: byte 0 only shown, then two
// unsigned 16-bit values, most significant byte first.
inline constexpr int kMonitorFrameSize = 5;

struct MonitorFrame {
    std::array<std::uint8_t, kMonitorFrameSize> bytes{};
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
};

// The first five bytes of `frame`, which holds at least five.
MonitorFrame ReadMonitorFrame(std::span<const std::uint8_t> frame);

// Two upper-case hexadecimal digits (0A, FF).
QString HexByte(std::uint8_t value);

// The monitor box's text: the five bytes in hexadecimal separated by TABs,
// CR LF, the two values as number texts separated by a TAB, CR LF.
QString FrameText(const MonitorFrame& frame);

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

}  // namespace h8::protocol
