// Any byte stream with any timing through the receive path: chunks of 0 to
// 20000 bytes arrive at chosen times of a fake clock (from any start tick,
// so waits cross the counter's sign change and run-over), with failing
// queue queries and reads, over-reported counts and short reads on the way.
//
// Byte 0 picks the path: ReceiveFrame into a buffer of its own on the heap
// (so AddressSanitizer sees any write past it), or MonitorTick with the
// data log in a temporary file.  Then a 32-bit start tick, then events.
//
// Properties: a frame's count is 0 to 12001 and its bytes are the bytes the
// driver handed out, in order; positions past it keep what they held; a
// failed read gives 0 and leaves the buffer alone; MonitorTick shows, plots
// and logs only whole, well-formed lines, one per frame of five or more bytes.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/ChunkedPorts.h"
#include "platform/OperatorPrompt.h"
#include "protocol/DataLog.h"
#include "protocol/MonitorCycle.h"
#include "protocol/MonitorView.h"
#include "serial/CommLink.h"
#include "settings/IniFile.h"
#include "support/Fakes.h"

namespace {

using h8::fuzz::ChunkedPorts;
using h8::serial::kRxBufferSize;
using h8::serial::RxBuffer;

constexpr std::uint32_t kTickMs = 50;

void Check(bool ok) {
    if (!ok) std::abort();
}

class Recorder final : public h8::protocol::MonitorView {
  public:
    void ShowFrameText(const QString& text) override { texts.push_back(text.toStdString()); }
    void PlotPoint(std::int32_t v1, std::int32_t v2) override { points.emplace_back(v1, v2); }
    std::vector<std::string> texts;
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
};

std::vector<ChunkedPorts::Event> ReadEvents(FuzzedDataProvider& in) {
    std::vector<ChunkedPorts::Event> events;
    std::uint32_t at = 0;
    while (in.remaining_bytes() > 0 && events.size() < 200) {
        ChunkedPorts::Event e;
        const int op = in.ConsumeIntegralInRange(0, 7);
        at += op == 3 ? in.ConsumeIntegralInRange<std::uint32_t>(0, 5000)
                      : in.ConsumeIntegralInRange<std::uint32_t>(0, 400);
        e.atMs = at;
        if (op <= 3) {
            e.bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
        } else if (op == 4) {
            // A long run, different byte by byte so that order shows.
            const int n = in.ConsumeIntegralInRange(0, 20000);
            const auto first = in.ConsumeIntegral<std::uint8_t>();
            for (int i = 0; i < n; ++i) e.bytes.push_back(static_cast<std::uint8_t>(first + i));
        } else {
            using F = ChunkedPorts::Fault;
            const F kinds[] = {F::FailQueueQuery, F::FailRead, F::OverReport, F::ShortRead};
            e.fault = kinds[in.ConsumeIntegralInRange(0, 3)];
            e.amount = in.ConsumeIntegralInRange(1, 30000);
            if (e.fault == F::FailQueueQuery) e.amount = e.amount % 4 + 1;
            e.bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 8));
        }
        events.push_back(std::move(e));
    }
    return events;
}

// Steps the clock to the next tick, or straight to the next event when the
// line is idle (nothing changes in between).
void NextTick(h8::test::FakeClock& clock, ChunkedPorts& ports, std::uint32_t& tickAt) {
    tickAt = std::max(tickAt + kTickMs, ports.ElapsedMs());
    if (ports.pending.empty() && ports.NextEventMs() > tickAt) {
        tickAt += (ports.NextEventMs() - tickAt) / kTickMs * kTickMs;
    }
    clock.now = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.now) +
                                          (tickAt - ports.ElapsedMs()));
}

std::string NumberText(std::int32_t v) {
    return " " + std::to_string(v);
}

std::string Hex(std::uint8_t b) {
    static const char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 15]};
}

// The monitor box's text for two values: five hexadecimal bytes whose
// values 1 and 2 are those plotted, then the two number texts.
bool FrameTextFits(const std::string& text, std::int32_t v1, std::int32_t v2) {
    if (text.size() < 16) return false;
    std::uint8_t b[5];
    for (int i = 0; i < 5; ++i) {
        const std::string pair = text.substr(static_cast<std::size_t>(3 * i), 2);
        b[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
        if (Hex(b[i]) != pair) return false;
        if (i < 4 && text[static_cast<std::size_t>(3 * i + 2)] != '\t') return false;
    }
    if (b[1] * 256 + b[2] != v1 || b[3] * 256 + b[4] != v2) return false;
    std::string want;
    for (int i = 0; i < 5; ++i) want += Hex(b[i]) + (i < 4 ? "\t" : "\r\n");
    want += NumberText(v1) + "\t" + NumberText(v2) + "\r\n";
    return text == want;
}

void RunFrames(ChunkedPorts& ports, h8::serial::CommLink& link, h8::test::FakeClock& clock) {
    auto buffer = std::make_unique<RxBuffer>();
    for (std::size_t i = 0; i < buffer->size(); ++i)
        (*buffer)[i] = static_cast<std::uint8_t>(i * 7);
    std::uint32_t tickAt = ports.ElapsedMs();
    for (int ticks = 0; !ports.Done() && ticks < 1000000; ++ticks) {
        NextTick(clock, ports, tickAt);
        if (link.InputQueueCount(link.hCommDev()) == 0) continue;
        const RxBuffer before = *buffer;
        const std::size_t from = ports.handedOut.size();
        const int failed = ports.failedReads;
        const std::int32_t n = link.ReceiveFrame(link.hCommDev(), *buffer);
        Check(n >= 0 && n <= kRxBufferSize);
        if (ports.failedReads != failed) {
            Check(n == 0 && *buffer == before);
            continue;
        }
        const std::size_t handed = ports.handedOut.size() - from;
        Check(static_cast<std::size_t>(n) == std::min<std::size_t>(handed, kRxBufferSize));
        for (std::int32_t i = 0; i < n; ++i) {
            Check((*buffer)[static_cast<std::size_t>(i)] ==
                  ports.handedOut[from + static_cast<std::size_t>(i)]);
        }
        for (std::size_t i = static_cast<std::size_t>(n); i < buffer->size(); ++i) {
            Check((*buffer)[i] == before[i]);
        }
    }
}

void RunTicks(ChunkedPorts& ports, h8::serial::CommLink& link, h8::test::FakeClock& clock,
              h8::platform::OperatorPrompt& prompt) {
    static const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() / ("h8fuzz-ddd-" + std::to_string(::getpid()));
    std::filesystem::remove(logPath);
    h8::protocol::DataLog log(logPath, prompt);
    Recorder view;
    h8::protocol::MonitorCycle cycle(link, log, view);

    std::uint32_t tickAt = ports.ElapsedMs();
    for (int ticks = 0; !ports.Done() && ticks < 1000000; ++ticks) {
        NextTick(clock, ports, tickAt);
        cycle.MonitorTick();
    }

    Check(view.texts.size() == view.points.size());
    std::string expected;
    for (std::size_t i = 0; i < view.points.size(); ++i) {
        const auto [v1, v2] = view.points[i];
        Check(v1 >= 0 && v1 <= 65535 && v2 >= 0 && v2 <= 65535);
        Check(FrameTextFits(view.texts[i], v1, v2));
        expected += NumberText(v1) + " \t" + NumberText(v2) + " \r\n";
    }
    std::ifstream file(logPath, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(file)), {});
    Check(logged == expected);
    Check(log.PendingLines() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto mode = in.ConsumeIntegral<std::uint8_t>();
    const auto start = in.ConsumeIntegral<std::int32_t>();

    h8::test::FakeClock clock(start);
    clock.step = mode >> 5;  // a coarse counter moves on at every reading
    ChunkedPorts ports(clock, start);
    ports.events = ReadEvents(in);

    // Read and written only by the open and the settings, which are not driven here.
    static h8::settings::IniFile ini(std::filesystem::temp_directory_path() /
                                     "h8fuzz-never-written.ini");
    h8::test::FakePrompt prompt;
    h8::test::FakeExit exit;
    auto link = std::make_unique<h8::serial::CommLink>(ini, ports, prompt, exit, clock);
    const std::int32_t handle = link->hCommDev();

    if (mode & 1) {
        RunFrames(ports, *link, clock);
    } else {
        RunTicks(ports, *link, clock, prompt);
    }
    // Nothing past the link's own buffer was touched.
    Check(link->hCommDev() == handle && !link->TxInhibit() && !link->PortOpen());
    Check(link->Settings() == h8::serial::CommSettings{});
    return 0;
}
