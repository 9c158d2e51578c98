#pragma once

#include <QElapsedTimer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/LocalTime.h"
#include "protocol/MonitorFrame.h"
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
    // The settings dialog's 設定 closed the open port for new line settings,
    // and the port opened with them: nothing was received in between.  A
    // sink with nothing to say of the line ignores both.
    virtual void OnPortClosed(const std::string& /*port*/) {}
    virtual void OnPortOpened(const std::string& /*port*/) {}
};

// When an event was recorded: one reading of the record's clock, which every
// sink formats from, so ddd.csv and the broker carry the same instant.
struct RecordStamp {
    platform::LocalTime wall;      // the time and its UTC offset
    std::int64_t monotonicMs = 0;  // a monotonic count; only differences mean anything
};

// Where the records take their times from.
class RecordClock {
  public:
    virtual ~RecordClock() = default;
    // The time and its UTC offset, from one reading.
    virtual platform::LocalTime Now() = 0;
    // A monotonic count of milliseconds; only differences are used.
    virtual std::int64_t MonotonicMs() = 0;
    RecordStamp Stamp() { return {Now(), MonotonicMs()}; }
};

class SystemRecordClock final : public RecordClock {
  public:
    SystemRecordClock() { timer_.start(); }
    platform::LocalTime Now() override { return platform::LocalTimeNow(); }
    std::int64_t MonotonicMs() override { return timer_.elapsed(); }

  private:
    QElapsedTimer timer_;
};

// A record that carries the time: the same events as RecordSink, each with
// the stamp it was taken at.
class StampedRecordSink {
  public:
    virtual ~StampedRecordSink() = default;
    virtual void OnFrame(const RecordStamp& at, const protocol::MonitorFrame& frame) = 0;
    virtual void OnParamsSent(const RecordStamp& at, const SentParams& params) = 0;
    virtual void OnParamsShort(const RecordStamp& at, const SentParams& params,
                               std::int32_t written) = 0;
    virtual void OnPortLost(const RecordStamp& at, const std::string& port,
                            const std::string& reason) = 0;
    virtual void OnPortBack(const RecordStamp& at, const std::string& port) = 0;
    virtual void OnPortClosed(const RecordStamp& /*at*/, const std::string& /*port*/) {}
    virtual void OnPortOpened(const RecordStamp& /*at*/, const std::string& /*port*/) {}
};

// Stamps every event once, by one clock, and hands it to each sink in the
// order they were added.  Without a sink the clock is not read.
class RecordSinks final : public RecordSink {
  public:
    explicit RecordSinks(RecordClock& clock) : clock_(clock) {}
    void Add(StampedRecordSink& sink) { sinks_.push_back(&sink); }
    bool Empty() const { return sinks_.empty(); }

    void OnFrame(const protocol::MonitorFrame& frame) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnFrame(at, frame);
    }
    void OnParamsSent(const SentParams& params) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnParamsSent(at, params);
    }
    void OnParamsShort(const SentParams& params, std::int32_t written) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnParamsShort(at, params, written);
    }
    void OnPortLost(const std::string& port, const std::string& reason) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnPortLost(at, port, reason);
    }
    void OnPortBack(const std::string& port) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnPortBack(at, port);
    }
    void OnPortClosed(const std::string& port) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnPortClosed(at, port);
    }
    void OnPortOpened(const std::string& port) override {
        if (Empty()) return;
        const RecordStamp at = clock_.Stamp();
        for (StampedRecordSink* s : sinks_) s->OnPortOpened(at, port);
    }

  private:
    RecordClock& clock_;
    std::vector<StampedRecordSink*> sinks_;
};

}  // namespace h8::records
