// The workbench's goals on a week's record (2.4 M frames at 4 a second, about
// 150 MB): reading it whole from the page cache, its min/max pyramid, the
// pixel columns of a 1920 px chart at several zooms, and following a growing
// record row by row.  The week is written once into the temporary folder
// (h8bench-week) and kept for later runs.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QDateTime>
#include <QTimeZone>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "WeekRecord.h"
#include "platform/LocalTime.h"
#include "records/CsvRecord.h"
#include "workbench/MinMaxPyramid.h"
#include "workbench/Record.h"

namespace {

// The time as the record writes it, in the offset the QDateTime carries.
std::string IsoText(const QDateTime& t) {
    return h8::platform::IsoLocalTime(t.toMSecsSinceEpoch(), t.offsetFromUtc());
}

using namespace h8::workbench;
namespace fs = std::filesystem;

const fs::path& WeekCsv() {
    static const fs::path csv =
        h8::bench::WriteWeek(fs::temp_directory_path() / "h8bench-week").csv;
    return csv;
}

// The week read once, for the benchmarks that draw it.
struct HeldWeek {
    HeldWeek() {
        RecordReader reader(WeekCsv());
        if (reader.ReadAll(record).status != ReadStatus::Ok) throw std::runtime_error("week");
        p1.Build(record.value1);
        p2.Build(record.value2);
    }
    Record record;
    MinMaxPyramid p1, p2;
};
const HeldWeek& Week() {
    static const HeldWeek week;
    return week;
}

// Arg: threads (0 = the reader's own choice, at most 8).
void BM_ReadAll(benchmark::State& state) {
    const fs::path& csv = WeekCsv();
    const auto bytes = fs::file_size(csv);
    std::size_t rows = 0;
    for (auto _ : state) {
        Record record;
        RecordReader reader(csv);
        reader.SetThreads(static_cast<unsigned>(state.range(0)));
        if (reader.ReadAll(record).status != ReadStatus::Ok) state.SkipWithError("not read");
        rows = record.FrameCount();
        benchmark::DoNotOptimize(record.value1.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReadAll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildPyramids(benchmark::State& state) {
    const HeldWeek& week = Week();
    for (auto _ : state) {
        MinMaxPyramid p1, p2;
        p1.Build(week.record.value1);
        p2.Build(week.record.value2);
        benchmark::DoNotOptimize(p1.Size() + p2.Size());
    }
    const std::size_t rows = week.record.FrameCount();
    const std::size_t held =
        week.record.MemoryBytes() + week.p1.MemoryBytes() + week.p2.MemoryBytes();
    state.counters["bytes_per_row_held"] = static_cast<double>(held) / static_cast<double>(rows);
    state.counters["pyramid_bytes_per_row"] =
        static_cast<double>(week.p1.MemoryBytes() + week.p2.MemoryBytes()) /
        static_cast<double>(rows);
}
BENCHMARK(BM_BuildPyramids)->Unit(benchmark::kMillisecond);

// Both values' 1920 pixel columns over a view of `range(0)` seconds in the
// middle of the week: what a zoom or a pan redraws from.
void BM_ColumnsOverTime(benchmark::State& state) {
    const HeldWeek& week = Week();
    const auto& times = week.record.frameTimeMs;
    const double span = static_cast<double>(state.range(0)) * 1000;
    const double whole = static_cast<double>(times.back() - times.front());
    const double t0 = static_cast<double>(times.front()) + (whole - std::min(whole, span)) / 2;
    std::vector<ColumnExtremes> c1, c2;
    for (auto _ : state) {
        ColumnsOverTime(times, 0, times.size(), week.p1, t0, t0 + span, 1920, c1);
        ColumnsOverTime(times, 0, times.size(), week.p2, t0, t0 + span, 1920, c2);
        benchmark::DoNotOptimize(c1.data());
        benchmark::DoNotOptimize(c2.data());
    }
}
BENCHMARK(BM_ColumnsOverTime)
    ->ArgName("seconds")
    ->Arg(7 * 24 * 3600)
    ->Arg(24 * 3600)
    ->Arg(3600)
    ->Arg(60)
    ->Unit(benchmark::kMicrosecond);

// A followed record: one row appended (as the monitor does: open, write,
// close; not timed), then ReadMore and the pyramids extended.  CPU time is
// the reader's; range(0) rows already held.
void BM_FollowRow(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("h8bench-follow-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "ddd.csv").string();
    const QDateTime base(QDate(2026, 12, 22), QTime(8, 0), QTimeZone(9 * 3600));
    auto row = [&](std::int64_t k) {
        return h8::records::CsvRow(
            {IsoText(base.addMSecs(k * 250)), h8::records::SecondsText(k * 250), "frame",
             std::to_string(k % 4000), std::to_string(k % 700), "", "", "", "", ""});
    };
    {
        std::ofstream out(path, std::ios::binary);
        out << h8::records::kCsvHeader;
        for (std::int64_t k = 0; k < state.range(0); ++k) out << row(k);
    }
    Record record;
    RecordReader reader(path);
    reader.ReadAll(record);
    MinMaxPyramid p1, p2;
    p1.Build(record.value1);
    p2.Build(record.value2);
    std::int64_t k = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << row(k++);
        }
        state.ResumeTiming();
        const auto outcome = reader.ReadMore(record);
        p1.Extend(record.value1);
        p2.Extend(record.value2);
        if (outcome.newFrames != 1) state.SkipWithError("the row was not taken");
    }
    state.counters["bytes_per_row_held"] =
        static_cast<double>(record.MemoryBytes() + p1.MemoryBytes() + p2.MemoryBytes()) /
        static_cast<double>(record.FrameCount());
    fs::remove_all(folder);
}
BENCHMARK(BM_FollowRow)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
