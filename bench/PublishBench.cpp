// What publishing a frame costs the monitoring cycle's thread: the JSON,
// the time stamp and the hand-over to the client's queue.  The client's own
// thread (h8-mqtt) is measured per frame in bench/mqtt-plant, at the real
// frame rate; here it runs beside, with a real broker or with none (then the
// full queue drops its oldest message on every push).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "publish/MonitorPublisher.h"
#include "publish/MqttMessages.h"
#include "publish/TestBroker.h"

namespace {

using namespace h8::publish;
using h8::publish::test::FreeLoopbackPort;
using h8::publish::test::TestBroker;

MqttSettings Settings(int port) {
    MqttSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.topic = "h8bench/pc/oven";
    return s;
}

void PublishFrames(benchmark::State& state, int port) {
    MonitorPublisher publisher(std::make_unique<MqttClient>(Settings(port), std::nullopt, nullptr));
    if (!publisher.Client().Start().empty()) state.SkipWithError("client did not start");
    // Connected when there is a broker (the client retries meanwhile).
    for (int i = 0; i < 100 && !publisher.Client().GetStats().connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::uint8_t bytes[5] = {0x02, 0x04, 0xD2, 0x02, 0x37};
    std::int32_t value = 0;
    for (auto _ : state) {
        publisher.PublishFrame(bytes, ++value & 0xFFFF, 567);
        // Frames come one by one, not in a burst that fills the socket.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.ResumeTiming();
    }
    state.counters["connected"] = publisher.Client().GetStats().connected ? 1 : 0;
}

void BM_PublishFrameToBroker(benchmark::State& state) {
    char folder[] = "/tmp/h8bench-broker-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no folder for the broker");
        return;
    }
    TestBroker broker(folder);
    if (!broker.Start()) {
        state.SkipWithError("mosquitto did not start");
    } else {
        PublishFrames(state, broker.Port());
    }
    broker.Stop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PublishFrameToBroker)->Unit(benchmark::kMicrosecond)->Iterations(4000);

void BM_PublishFrameNoBroker(benchmark::State& state) {
    PublishFrames(state, FreeLoopbackPort());  // nobody listens there
}
BENCHMARK(BM_PublishFrameNoBroker)->Unit(benchmark::kMicrosecond)->Iterations(4000);

// What the pause between frames costs the loops above by itself (the CPU
// clock read when timing stops and starts): subtract it from them.
void BM_PauseOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PauseOnly)->Unit(benchmark::kMicrosecond)->Iterations(4000);

// The parts: the time stamp and the JSON.
void BM_LocalTimeStamp(benchmark::State& state) {
    for (auto _ : state) {
        const LocalTime t = LocalTimeNow();
        benchmark::DoNotOptimize(IsoLocalTime(t.msSinceEpoch, t.offsetSeconds));
    }
}
BENCHMARK(BM_LocalTimeStamp)->Unit(benchmark::kMicrosecond);

void BM_FrameJson(benchmark::State& state) {
    const std::uint8_t bytes[5] = {0x02, 0x04, 0xD2, 0x02, 0x37};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FrameJson(123456, "2026-12-22T16:03:49.123+09:00", 1234, 567, bytes));
    }
}
BENCHMARK(BM_FrameJson)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
