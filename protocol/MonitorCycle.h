#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "serial/CommLink.h"

namespace h8::protocol {

class DataLog;
class MonitorView;
class RecordSink;

// The first five bytes of a received frame: byte 0 only shown, then two
// unsigned 16-bit values, most significant byte first.
inline constexpr int kMonitorFrameSize = 5;

struct MonitorFrame {
    std::array<std::uint8_t, kMonitorFrameSize> bytes{};
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
};

MonitorFrame ReadMonitorFrame(const serial::RxBuffer& rx);

// Two upper-case hexadecimal digits (0A, FF).
QString HexByte(std::uint8_t value);

// The monitor box's text: the five bytes in hexadecimal separated by TABs,
// CR LF, the two values as number texts separated by a TAB, CR LF.
QString FrameText(const MonitorFrame& frame);

// The handler of every tick of the 50 ms timer.
class MonitorCycle {
  public:
    MonitorCycle(serial::CommLink& link, DataLog& log, MonitorView& view);

    // Collects a frame when bytes wait, shows, plots and logs it.  A failed
    // read and a frame shorter than five bytes are dropped: the positions it
    // did not reach hold bytes of older frames, values never sent as one.
    void MonitorTick();

    // Told of every accepted frame after ddd.dat (nullptr: nobody).
    void SetRecordSink(RecordSink* sink) { sink_ = sink; }

  private:
    serial::CommLink& link_;
    DataLog& log_;
    MonitorView& view_;
    RecordSink* sink_ = nullptr;
};

}  // namespace h8::protocol
