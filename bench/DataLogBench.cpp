// Cost of one ddd.dat line: open for appending, write, close.  With a log of
// 1 GiB (a sparse file) it must cost what it costs with an empty one, since
// the file only ever grows at its end and is never read back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "records/DataLog.h"

namespace {

std::filesystem::path MakeLog(std::uintmax_t size) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "h8bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path log = std::filesystem::path(tmpl) / "ddd.dat";
    std::ofstream(log, std::ios::binary).close();
    std::filesystem::resize_file(log, size);  // sparse: no disk blocks behind it
    return log;
}

void BM_AppendDataLog(benchmark::State& state) {
    const auto startSize = static_cast<std::uintmax_t>(state.range(0)) << 20;  // MiB
    const std::filesystem::path log = MakeLog(startSize);
    h8::records::DataLog data(log);
    // Nobody to tell in a benchmark; a fault shows as a failed run below.
    int faults = 0;
    int k = 0;
    for (auto _ : state) {
        if (data.AppendDataLog(k & 0x3FF, 700 - (k & 0xFF)) == h8::records::FaultChange::Began) {
            ++faults;
        }
        ++k;
    }
    const auto grown = std::filesystem::file_size(log) - startSize;
    if (faults != 0 || data.Faulted() || grown == 0) {
        state.SkipWithError("the log did not take the lines");
    }
    state.counters["bytes_per_line"] =
        benchmark::Counter(static_cast<double>(grown) / static_cast<double>(k));
    std::filesystem::remove_all(log.parent_path());
}
// 0 MiB (empty) and 1 GiB.
BENCHMARK(BM_AppendDataLog)->Arg(0)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
