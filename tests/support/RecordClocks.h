#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cstdint>

#include "records/RecordSink.h"

namespace h8::test {

// Times under the test's control: a fixed zone, milliseconds advanced by hand.
class FakeRecordClock final : public records::RecordClock {
  public:
    platform::LocalTime Now() override {
        const QDateTime t =
            QDateTime(QDate(2026, 12, 22), QTime(9, 0), QTimeZone(9 * 3600)).addMSecs(ms);
        return {t.toMSecsSinceEpoch(), 9 * 3600};
    }
    std::int64_t MonotonicMs() override { return ms + 5000; }
    std::int64_t ms = 0;
};

// A clock that moves on by a millisecond at every reading: two readings for
// one event would show as two times.
class TickingClock final : public records::RecordClock {
  public:
    platform::LocalTime Now() override {
        ++reads;
        return {1'797'923'029'000 + ++ms, 9 * 3600};
    }
    std::int64_t MonotonicMs() override { return ms; }
    std::int64_t ms = 0;
    int reads = 0;
};

}  // namespace h8::test
