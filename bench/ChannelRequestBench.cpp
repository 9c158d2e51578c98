// A request to the line: from the moment a requester writes a set request
// to the monitor's channel to the moment the parameter frame's last byte is
// at the controller's end of the line (a pseudo-terminal), through the whole
// monitor (the channel, the envelope, 設定's path: the boxes, [SET], ddd.csv).
// Each iteration alternates the set temperature between two values inside
// [LIMITS], so every request is sent.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/Application.h"
#include "channel/ChannelName.h"
#include "support/Fakes.h"
#include "support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SetRequestToLine(benchmark::State& state) {
    QTemporaryDir dir;
    h8::test::PtyPair pty;
    {
        std::ofstream ini(dir.filePath("Mon0.ini").toStdString(), std::ios::binary);
        ini << "[PORTS]\r\nCOM1=" << pty.SlaveName()
            << "\r\n[LOG]\r\nCsv=1\r\n[SET]\r\nTs=100\r\nPs=.5\r\nIs=.01\r\nDs=0\r\n"
               "[LIMITS]\r\nMinSetTemperature=20\r\nMaxSetTemperature=250\r\nMaxStep=30\r\n"
               "MaxP=1\r\nMaxI=0.1\r\nMaxD=1\r\n";
    }
    h8::test::FakePrompt prompt;
    h8::test::FakeExit exit;
    h8::platform::SystemClock clock;
    const std::filesystem::path folder = dir.path().toStdString();
    auto app = std::make_unique<h8::app::Application>(folder, prompt, exit, clock);
    if (app->Start()) {
        state.SkipWithError("the monitor did not start");
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = h8::channel::ChannelName(folder).toStdString();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no channel");
        return;
    }
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        const std::string line = std::string("{\"request\":\"set\",\"values\":[") +
                                 (n++ % 2 ? "100" : "110") + ",0.5,0.01,0]}\n";
        const auto start = Clock::now();
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            state.SkipWithError("write failed");
            break;
        }
        std::size_t got = 0;
        std::uint8_t bytes[64];
        while (got < 16) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pollfd p{pty.MasterFd(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                const ssize_t r = ::read(pty.MasterFd(), bytes, sizeof bytes);
                if (r > 0) got += static_cast<std::size_t>(r);
            }
            if (Clock::now() - start > std::chrono::seconds(5)) {
                state.SkipWithError("nothing reached the line");
                break;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The reply, before the next request.
        QElapsedTimer t;
        t.start();
        char reply[512];
        for (;;) {
            QCoreApplication::processEvents();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0 && ::read(fd, reply, sizeof reply) > 0) break;
            if (t.elapsed() > 5000) break;
        }
    }
    ::close(fd);
    app->Window().close();
}
BENCHMARK(BM_SetRequestToLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
