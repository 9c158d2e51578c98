// What publishing a frame costs the monitoring cycle's thread: the JSON,
// the time stamp and the hand-over to the client's queue.  The client's own
// thread (h8-mqtt) is measured per frame in bench/mqtt-plant, at the real
// frame rate; here it runs beside, with a real broker or with none (then the
// full queue drops its oldest message on every push).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "publish/MonitorPublisher.h"
#include "publish/MqttMessages.h"

namespace {

using namespace h8::publish;

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// mosquitto -p <port>, quiet, for the life of the benchmark.
class Broker {
  public:
    explicit Broker(int port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string p = std::to_string(port);
            ::execlp("mosquitto", "mosquitto", "-p", p.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Broker() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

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
    const int port = FreeLoopbackPort();
    Broker broker(port);
    PublishFrames(state, port);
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
