// What publishing a frame costs the monitoring cycle's thread: the JSON,
// the time stamp and the hand-over to the client's queue.  The client's own
// thread (h8-mqtt) is measured per frame in bench/mqtt-plant, at the real
// frame rate; here it runs beside, with a real broker or with none (then the
// full queue drops its oldest message on every push).
//
// Frames come 0.5 ms apart (warm: the kernel's socket path stays in the
// caches) and 250 ms apart, as from the controller.  At the real pace most of
// the cost is the kernel sending one TCP segment; BM_BareTcpWrite is that
// alone, the same number of bytes written to a loopback TCP connection with
// no MQTT at all, so that what the publishing itself adds is the difference.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "publish/MonitorPublisher.h"
#include "publish/MqttMessages.h"
#include "support/TestBroker.h"

namespace {

using namespace h8::publish;
using h8::platform::LocalTimeNow;
using h8::publish::test::FreeLoopbackPort;
using h8::publish::test::TestBroker;

MqttSettings Settings(int port) {
    MqttSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.topic = "h8bench/pc/oven";
    return s;
}

// The pause between frames, microseconds, is the benchmark's argument.
void Pause(benchmark::State& state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
    state.ResumeTiming();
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
        publisher.PublishFrame(LocalTimeNow(), bytes, ++value & 0xFFFF, 567);
        // Frames come one by one, not in a burst that fills the socket.
        Pause(state);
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
BENCHMARK(BM_PublishFrameToBroker)->Unit(benchmark::kMicrosecond)->Arg(500)->Iterations(4000);
BENCHMARK(BM_PublishFrameToBroker)->Unit(benchmark::kMicrosecond)->Arg(250'000)->Iterations(120);

void BM_PublishFrameNoBroker(benchmark::State& state) {
    PublishFrames(state, FreeLoopbackPort());  // nobody listens there
}
BENCHMARK(BM_PublishFrameNoBroker)->Unit(benchmark::kMicrosecond)->Arg(500)->Iterations(4000);

// The floor under any client: one write() of a frame's PUBLISH packet (111
// bytes with a short topic) to a loopback TCP connection (no delay, as the client sets it) whose
// reader sleeps until data comes, as a broker does.
void BM_BareTcpWrite(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::thread reader([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
        }
        if (fd >= 0) ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("no loopback connection");
    } else {
        const std::string packet(111, 'x');
        for (auto _ : state) {
            if (::write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
                state.SkipWithError("write failed");
                break;
            }
            Pause(state);
        }
    }
    ::close(fd);
    ::shutdown(listener, SHUT_RDWR);  // an accept still waiting ends
    reader.join();
    ::close(listener);
}
BENCHMARK(BM_BareTcpWrite)->Unit(benchmark::kMicrosecond)->Arg(500)->Iterations(4000);
BENCHMARK(BM_BareTcpWrite)->Unit(benchmark::kMicrosecond)->Arg(250'000)->Iterations(120);

// What the pause between frames costs the loops above by itself (the CPU
// clock read when timing stops and starts): subtract it from them.
void BM_PauseOnly(benchmark::State& state) {
    for (auto _ : state) Pause(state);
}
BENCHMARK(BM_PauseOnly)->Unit(benchmark::kMicrosecond)->Arg(500)->Iterations(4000);
BENCHMARK(BM_PauseOnly)->Unit(benchmark::kMicrosecond)->Arg(250'000)->Iterations(120);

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
