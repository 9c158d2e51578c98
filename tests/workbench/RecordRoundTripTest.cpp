/*
 * Runs one table of events through CsvRecord into a file in a temporary directory, then reads that
 * file with RecordReader and compares the fields. Each table row holds both the call that writes
 * it and the values expected back, so the writing loop and the checking loop walk the same rows in
 * the same order. The writer lives in an inner scope and is destroyed before the reader is
 * created. Frames and events land in separate arrays of Record, so the check keeps one counter for
 * each.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/CsvRecord.h"
#include "support/Pty.h"
#include "workbench/Record.h"

// Every event the monitor writes to ddd.csv, written by its writer and read
// back by h8view's reader: a change to either side that the other does not
// follow fails here.
namespace h8::workbench {
namespace {

namespace fs = std::filesystem;

constexpr int kTokyo = 9 * 3600;
// This is -12600 s, or -03:30: a negative offset with a half hour, so both the sign and the
// minutes have to survive the text.
constexpr int kNewfoundland = -(3 * 3600 + 1800);
// 2026-12-22T08:00:00.000+09:00, with the run started 5 s before.
constexpr std::int64_t kWallMs = 1'797'894'000'000;
constexpr std::int64_t kRunStartMs = 10'000;

// One row of the table. The members down to write drive the writer and the rest say what must come
// back. A frame row can stop after value2, since the event members keep their defaults and are not
// compared for frames.
struct Written {
    const char* what;
    std::int64_t afterMs;  // after kWallMs, and on the monotonic count after kRunStartMs + 5000
    int offsetS;
    std::function<void(records::CsvRecord&, const records::RecordStamp&)> write;
    // Read back: a frame (value1, value2), or an event.
    bool frame = false;
    std::int32_t value1 = 0, value2 = 0;
    EventKind kind = EventKind::Other;
    const char* name = "";
    const char* detail = "";
    // NAN stands for a setting the row does not carry. It is not equal to itself, so the check
    // uses isnan instead of a comparison.
    std::array<double, 4> set{NAN, NAN, NAN, NAN};
};

records::SentParams Params(std::array<double, 4> values, std::string source) {
    records::SentParams p;
    p.values = values;
    p.source = std::move(source);
    return p;
}

protocol::MonitorFrame Frame(std::int32_t v1, std::int32_t v2) {
    protocol::MonitorFrame f;
    f.value1 = v1;
    f.value2 = v2;
    return f;
}

// Built once and returned by reference, so the write pass and the read pass see the same table.
// The times must rise from row to row: frameTimeMs is compared with the written UTC time, and the
// two part once a time goes back.
const std::vector<Written>& Rows() {
    using records::TestEvent;
    static const std::vector<Written> rows = {
        {"start", 0, kTokyo, [](auto& r, auto& at) { r.OnRunStart(at, "/dev/ttyS0"); }, false, 0, 0,
         EventKind::Start, "start", "/dev/ttyS0"},
        {"frame", 170, kTokyo, [](auto& r, auto& at) { r.OnFrame(at, Frame(1234, -56)); }, true,
         1234, -56},
        {"frame at the extremes", 340, kTokyo,
         [](auto& r, auto& at) { r.OnFrame(at, Frame(-2147483647 - 1, 2147483647)); }, true,
         -2147483647 - 1, 2147483647},
        {"set, the operator's",
         500,
         kTokyo,
         [](auto& r, auto& at) {
             // 0.008 and 1e-05 have no exact binary form, yet the double read back must equal the
             // literal, not merely come close.
             r.OnParamsSent(at, Params({80.5, 1.25, 0.008, 1e-05}, ""));
         },
         false,
         0,
         0,
         EventKind::Set,
         "set",
         "",
         {80.5, 1.25, 0.008, 1e-05}},
        {"set, a request's",
         600,
         kTokyo,
         [](auto& r, auto& at) {
             // -0.0 compares equal to 0, so the expected 0 holds whichever sign is read back. The
             // source comes back as the event's detail.
             r.OnParamsSent(at, Params({-0.0, 200, 3, 0}, "step_test"));
         },
         false,
         0,
         0,
         EventKind::Set,
         "set",
         "step_test",
         {0, 200, 3, 0}},
        {"set_short", 700, kTokyo,
         [](auto& r, auto& at) {
             // The 7 and the source come back joined as the detail "7 h8view", while the four
             // settings passed here are expected as NAN.
             r.OnParamsShort(at, Params({60, 2, 0.5, 0.25}, "h8view"), 7);
         },
         false, 0, 0, EventKind::Other, "set_short", "7 h8view"},
        {"port_lost with a reason to quote", 800, kTokyo,
         [](auto& r, auto& at) { r.OnPortLost(at, "/dev/ttyS0", "入出力エラー, \"EIO\"\r\n"); },
         false, 0, 0, EventKind::PortLost, "port_lost", "/dev/ttyS0: 入出力エラー, \"EIO\"\r\n"},
        {"port_back", 900, kTokyo, [](auto& r, auto& at) { r.OnPortBack(at, "/dev/ttyS0"); }, false,
         0, 0, EventKind::PortBack, "port_back", "/dev/ttyS0"},
        {"port_closed", 1000, kTokyo, [](auto& r, auto& at) { r.OnPortClosed(at, "COM3"); }, false,
         0, 0, EventKind::PortClosed, "port_closed", "COM3: new line settings"},
        {"port_opened", 1001, kTokyo, [](auto& r, auto& at) { r.OnPortOpened(at, "COM3"); }, false,
         0, 0, EventKind::PortOpened, "port_opened", "COM3"},
        {"test_start", 2000, kTokyo,
         [](auto& r, auto& at) { r.OnTestEvent(at, TestEvent::Start, "60→70, 600 s"); }, false, 0,
         0, EventKind::TestStart, "test_start", "60→70, 600 s"},
        {"test_step in another offset", 3000, kNewfoundland,
         [](auto& r, auto& at) { r.OnTestEvent(at, TestEvent::Step, "1: 70"); }, false, 0, 0,
         EventKind::TestStep, "test_step", "1: 70"},
        {"test_end", 4000, kNewfoundland,
         [](auto& r, auto& at) { r.OnTestEvent(at, TestEvent::End, ""); }, false, 0, 0,
         EventKind::TestEnd, "test_end", ""},
        {"test_abort", 5000, kNewfoundland,
         [](auto& r, auto& at) { r.OnTestEvent(at, TestEvent::Abort, "port_lost"); }, false, 0, 0,
         EventKind::TestAbort, "test_abort", "port_lost"},
        {"frame after the events", 6000, kNewfoundland,
         [](auto& r, auto& at) { r.OnFrame(at, Frame(0, 999)); }, true, 0, 999},
    };
    return rows;
}

TEST(RecordRoundTripTest, EveryEventTheWriterWritesTheReaderReadsFieldByField) {
    test::TempDir dir;
    const fs::path path = dir.File(records::kCsvFileName);
    {
        std::vector<std::string> diagnostics;
        records::CsvRecord writer(path, kRunStartMs,
                                  [&](const std::string& line) { diagnostics.push_back(line); });
        for (const auto& row : Rows()) {
            // The wall clock and the monotonic count move by the same afterMs: the row at 170 gets
            // kWallMs + 170 and 15170, which is 5.17 s after the run's start.
            const records::RecordStamp at{{kWallMs + row.afterMs, row.offsetS},
                                          kRunStartMs + 5000 + row.afterMs};
            row.write(writer, at);
        }
        // Asked while the writer still exists and before anything is read, so a failed write shows
        // here and not as a missing row further down.
        ASSERT_FALSE(writer.Faulted());
        EXPECT_TRUE(diagnostics.empty());
    }

    Record record;
    RecordReader reader(path);
    const ReadOutcome outcome = reader.ReadAll(record);
    ASSERT_EQ(outcome.status, ReadStatus::Ok) << outcome.message;
    EXPECT_EQ(reader.Format(), RecordFormat::Csv);
    EXPECT_EQ(record.badRows, 0u);
    EXPECT_EQ(outcome.unfinishedBytes, 0u);

    std::size_t frames = 0, events = 0;
    for (const auto& row : Rows()) {
        SCOPED_TRACE(row.what);
        const std::int64_t utcMs = kWallMs + row.afterMs;
        if (row.frame) {
            // Stops the test before an index past the end if the reader returned fewer frames than
            // were written.
            ASSERT_LT(frames, record.FrameCount());
            EXPECT_EQ(record.value1[frames], row.value1);
            EXPECT_EQ(record.value2[frames], row.value2);
            EXPECT_EQ(record.frameTimeMs[frames], utcMs);
            EXPECT_EQ(record.FrameWritten(frames).utcMs, utcMs);
            EXPECT_EQ(record.FrameWritten(frames).utcOffsetS, row.offsetS);
            ++frames;
            continue;
        }
        ASSERT_LT(events, record.events.size());
        const RecordEvent& e = record.events[events];
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.name, row.name);
        EXPECT_EQ(e.detail, row.detail);
        EXPECT_EQ(e.timeMs, utcMs);
        EXPECT_EQ(e.written.utcMs, utcMs);
        EXPECT_EQ(e.written.utcOffsetS, row.offsetS);
        // An event's frameIndex is the number of frames before it: 0 for start, and 2 for the rows
        // from the first set to test_abort.
        EXPECT_EQ(e.frameIndex, frames);
        // Same order as Written::set, because the loop compares the two by index.
        const double got[4] = {e.setTemperature, e.pGain, e.iGain, e.dGain};
        for (std::size_t k = 0; k < 4; ++k) {
            if (std::isnan(row.set[k])) {
                EXPECT_TRUE(std::isnan(got[k])) << k;
            } else {
                EXPECT_EQ(got[k], row.set[k]) << k;  // the shortest text reads back exactly
            }
        }
        ++events;
    }
    // The loop shows that the expected rows are there; the totals show that the reader added no
    // others.
    EXPECT_EQ(record.FrameCount(), frames);
    EXPECT_EQ(record.events.size(), events);
    ASSERT_EQ(record.runs.size(), 1u);
    EXPECT_EQ(record.runs[0].port, "/dev/ttyS0");
    // The record's own offset is that of its last row, here Newfoundland's, although the file
    // starts in Tokyo's.
    EXPECT_EQ(record.utcOffsetS, kNewfoundland);
}

}  // namespace
}  // namespace h8::workbench
