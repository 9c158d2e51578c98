#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "sim/SimLink.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"
#include "support/Pty.h"

namespace h8::sim {
namespace {

using h8::test::PtyPair;
using h8::test::TempDir;

// The monitor's side of the link: the pseudo-terminal's slave, raw.
class MonitorEnd {
  public:
    explicit MonitorEnd(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            termios t{};
            ::tcgetattr(fd_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~MonitorEnd() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Reads until `count` bytes came or `timeoutMs` passed.  A read error
    // (the line hung up) ends it early and sets `hungUp`.
    std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs) {
        std::vector<std::uint8_t> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) out.insert(out.end(), buf, buf + n);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                hungUp = true;
                break;
            }
        }
        return out;
    }

    // Groups what arrives into bursts separated by at least `quietMs`.
    std::vector<std::size_t> BurstSizes(std::size_t total, int quietMs, int timeoutMs) {
        std::vector<std::size_t> sizes;
        std::size_t got = 0;
        auto last = std::chrono::steady_clock::now();
        const auto end = last + std::chrono::milliseconds(timeoutMs);
        while (got < total && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            const auto now = std::chrono::steady_clock::now();
            if (sizes.empty() || now - last >= std::chrono::milliseconds(quietMs)) {
                sizes.push_back(0);
            }
            sizes.back() += static_cast<std::size_t>(n);
            got += static_cast<std::size_t>(n);
            last = now;
        }
        return sizes;
    }
    bool hungUp = false;

  private:
    int fd_ = -1;
};

std::vector<std::uint8_t> HexToBytes(const std::string& hex) {
    std::vector<std::uint8_t> v;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) v.push_back(static_cast<std::uint8_t>(std::stoi(b, nullptr, 16)));
    return v;
}

// What the tx log says went on the line, byte for byte.
std::vector<std::uint8_t> LoggedStream(const std::string& log, int* frames = nullptr) {
    std::vector<std::uint8_t> out, frame;
    std::istringstream in(log);
    std::string line;
    bool burstsSeen = true;
    int count = 0;
    auto flush = [&] {
        if (!burstsSeen) out.insert(out.end(), frame.begin(), frame.end());
    };
    while (std::getline(in, line)) {
        if (line.rfind("TX ", 0) == 0) {
            flush();
            ++count;
            std::istringstream f(line);
            std::string tag, n, v1, v2;
            f >> tag >> n >> v1 >> v2;
            std::string rest;
            std::getline(f, rest);
            frame = HexToBytes(rest);
            burstsSeen = false;
        } else if (line.rfind("BURST", 0) == 0) {
            burstsSeen = true;
            const auto b = HexToBytes(line.substr(5));
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    flush();
    if (frames) *frames = count;
    return out;
}

SimOptions FastOptions() {
    SimOptions o;
    o.periodMs = 40;
    o.quiet = true;
    return o;
}

TEST(SimLinkTest, LinkNamesTheSlaveAndTellsWhetherTheMonitorHoldsIt) {
    TempDir dir;
    const std::string link = dir.File("ttyH8sim");
    {
        SimLink sim = SimLink::OpenPty(link);
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.SlavePath());
        EXPECT_FALSE(sim.Attached());
        {
            MonitorEnd monitor(link);
            ASSERT_TRUE(monitor.Ok());
            EXPECT_TRUE(sim.Attached());
            // Raw from the start: nothing written by the monitor comes back.
            ASSERT_EQ(::write(monitor.Fd(), "ab\n", 3), 3);
            std::vector<std::uint8_t> in;
            for (int k = 0; k < 50 && in.size() < 3; ++k) {
                sim.ReadAvailable(in);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(std::string(in.begin(), in.end()), "ab\n");
            EXPECT_EQ(monitor.Read(1, 50).size(), 0u);
        }
        EXPECT_FALSE(sim.Attached());
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimLinkTest, ReplacesAStaleLinkButNoOtherFile) {
    TempDir dir;
    const std::string stale = dir.File("stale");
    std::filesystem::create_symlink("/dev/pts/does-not-exist", stale);
    {
        SimLink sim = SimLink::OpenPty(stale);
        EXPECT_EQ(std::filesystem::read_symlink(stale).string(), sim.SlavePath());
    }
    const std::string plain = dir.File("plain");
    h8::test::WriteFileBytes(plain, "keep");
    EXPECT_THROW(SimLink::OpenPty(plain), std::runtime_error);
    EXPECT_EQ(h8::test::ReadFileBytes(plain), "keep");
}

// Whether the terminal behind `path` is claimed exclusively; nullopt when it
// cannot be opened at all (claimed, for a process without the privilege).
std::optional<bool> Claimed(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    int claimed = 0;
    ::ioctl(fd, TIOCGEXCL, &claimed);
    ::close(fd);
    return claimed != 0;
}

// A monitor that claims the line and then vanishes without letting go.
void ClaimAndVanish(const std::string& path) {
    MonitorEnd monitor(path);
    ASSERT_TRUE(monitor.Ok());
    ASSERT_EQ(::ioctl(monitor.Fd(), TIOCEXCL), 0);
}

TEST(SimLinkTest, AClaimLeftBehindIsReleased) {
    TempDir dir;
    const std::string path = dir.File("ttyH8sim");
    SimLink sim = SimLink::OpenPty(path);
    EXPECT_EQ(sim.ReleaseStaleClaim(), SimLink::ClaimResult::kNone);
    ClaimAndVanish(path);
    ASSERT_NE(Claimed(path), std::optional<bool>(false)) << "the claim outlives its holder";
    const SimLink::ClaimResult r = sim.ReleaseStaleClaim();
    EXPECT_NE(r, SimLink::ClaimResult::kNone);
    EXPECT_EQ(Claimed(path), std::optional<bool>(false));
    EXPECT_EQ(std::filesystem::read_symlink(path).string(), sim.SlavePath());
    EXPECT_EQ(sim.ReleaseStaleClaim(), SimLink::ClaimResult::kNone);
}

TEST(SimLinkTest, RenewPutsAWorkingLineBehindTheSameLink) {
    TempDir dir;
    const std::string path = dir.File("ttyH8sim");
    SimLink sim = SimLink::OpenPty(path);
    const std::string old = sim.SlavePath();
    sim.Renew();
    EXPECT_NE(sim.SlavePath(), old);
    EXPECT_EQ(std::filesystem::read_symlink(path).string(), sim.SlavePath());
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    MonitorEnd monitor(path);
    ASSERT_TRUE(monitor.Ok());
    EXPECT_TRUE(sim.Attached());
    ASSERT_TRUE(sim.Write({0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(monitor.Read(5, 2000), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

// Runs the simulator on a thread while the test plays the monitor.
class SimRun {
  public:
    SimRun(const SimOptions& o, SimLink& link) : sim_(o, link, &tx_, &rx_, &info_) {
        thread_ = std::thread([this] { status_ = sim_.Run(stop_); });
    }
    ~SimRun() { Stop(); }
    ExitStatus Join() {
        if (thread_.joinable()) thread_.join();
        return status_;
    }
    void Stop() {
        stop_ = true;
        Join();
    }
    std::string Tx() const { return tx_.str(); }
    std::string Rx() const { return rx_.str(); }
    const Simulator& Sim() const { return sim_; }

  private:
    std::ostringstream tx_, rx_, info_;
    Simulator sim_;
    std::atomic<bool> stop_{false};
    ExitStatus status_ = kExitUsage;
    std::thread thread_;
};

TEST(SimulatorTest, SendsNumberedFramesOverADeviceAndAppliesParameters) {
    PtyPair line;  // the test holds the master: a serial line to a "monitor"
    SimOptions o = FastOptions();
    o.frames = 6;
    o.lingerMs = 300;
    o.speedup = 30;
    o.timestamps = true;
    SimLink link = SimLink::OpenDevice(line.SlaveName(), 4800, 'E');
    SimRun run(o, link);

    const auto first = line.Receive(3000, 5);
    ASSERT_GE(first.size(), 5u);
    const std::vector<std::uint8_t> param = {0x05, 0xDC, 0x00, 0x03, 0x0D, 0x40, 0x00, 0x00,
                                             0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    line.Send(param);
    auto all = first;
    const auto more = line.Receive(5000, 30 - first.size());
    all.insert(all.end(), more.begin(), more.end());
    ASSERT_EQ(run.Join(), kExitDone);

    ASSERT_EQ(all.size(), 30u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(all[5 * k], k + 1) << "sequence byte";
    int frames = 0;
    EXPECT_EQ(LoggedStream(run.Tx(), &frames), all);
    EXPECT_EQ(frames, 6);
    // One SENT line a frame, in order, on the same clock as ours.
    std::istringstream log(run.Tx());
    std::string text;
    int sent = 0;
    double last = 0;
    while (std::getline(log, text)) {
        if (text.rfind("SENT ", 0) != 0) continue;
        std::istringstream f(text.substr(5));
        int n = 0;
        double at = 0;
        f >> n >> at;
        EXPECT_EQ(n, ++sent);
        EXPECT_GT(at, last);
        EXPECT_LE(at, MonotonicSeconds());
        last = at;
    }
    EXPECT_EQ(sent, 6);
    EXPECT_EQ(run.Rx(),
              "RX 05 DC 00 03 0D 40 00 00 03 E8 00 00 00 00 00 00 set=150 P=0.02 I=0.0001 D=0\n");
    EXPECT_EQ(run.Sim().ParamFramesReceived(), 1);
    EXPECT_EQ(run.Sim().Controller().Params(), (ControllerParams{150, 0.02, 0.0001, 0}));
}

TEST(SimulatorTest, FramesStopWhileTheHoldFileExistsAndComeBackAfter) {
    TempDir dir;
    PtyPair line;
    SimOptions o = FastOptions();
    o.holdFile = dir.File("hold");
    SimLink link = SimLink::OpenDevice(line.SlaveName(), 4800, 'E');
    SimRun run(o, link);
    ASSERT_EQ(line.Receive(3000, 5).size(), 5u);
    h8::test::WriteFileBytes(o.holdFile, "");
    // What was on its way when the file came: at most a frame.
    line.Receive(3 * o.periodMs);
    const int before = run.Sim().FramesSent();
    EXPECT_TRUE(line.Receive(5 * o.periodMs).empty());
    EXPECT_EQ(run.Sim().FramesSent(), before);
    // Held, the parameter frames are still taken.
    line.Send({0x05, 0xDC, 0x00, 0x03, 0x0D, 0x40, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00});
    std::filesystem::remove(o.holdFile);
    const auto again = line.Receive(3000, 5);
    run.Stop();
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[0], before + 1) << "the count goes on where it stopped";
    EXPECT_EQ(run.Sim().ParamFramesReceived(), 1);
}

TEST(SimulatorTest, WaitsForTheMonitorBeforeSendingAndStopsOnRequest) {
    TempDir dir;
    SimOptions o = FastOptions();
    SimLink link = SimLink::OpenPty(dir.File("ttyH8sim"));
    SimRun run(o, link);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several periods, nobody there
    MonitorEnd monitor(dir.File("ttyH8sim"));
    ASSERT_TRUE(monitor.Ok());
    const auto got = monitor.Read(10, 3000);
    run.Stop();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], 1) << "nothing queued while the monitor was away";
    EXPECT_EQ(got[5], 2);
    int frames = 0;
    const auto logged = LoggedStream(run.Tx(), &frames);
    EXPECT_EQ(frames, run.Sim().FramesSent());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), logged.begin()));
}

TEST(SimulatorTest, ShortAndNoisyFramesAreLoggedAsSent) {
    TempDir dir;
    SimOptions o = FastOptions();
    o.frames = 6;
    o.faults.shortLength = 3;
    o.faults.shortEvery = 2;
    o.faults.noiseBytes = 4;
    o.faults.noiseEvery = 3;
    o.faults.seed = 7;
    SimLink link = SimLink::OpenPty(dir.File("ttyH8sim"));
    MonitorEnd monitor(dir.File("ttyH8sim"));
    ASSERT_TRUE(monitor.Ok());
    SimRun run(o, link);
    // 5 + 3 + 9 + 3 + 5 + 7 bytes: frames 2, 4, 6 short, 3 and 6 with noise.
    const auto got = monitor.Read(32, 5000);
    ASSERT_EQ(run.Join(), kExitDone);
    EXPECT_EQ(got.size(), 32u);
    EXPECT_EQ(LoggedStream(run.Tx()), got);
}

TEST(SimulatorTest, SplitFramesArriveInTwoBursts) {
    TempDir dir;
    SimOptions o = FastOptions();
    o.periodMs = 700;
    o.frames = 2;
    o.faults.splitAt = 2;
    o.faults.splitEvery = 1;
    o.faults.splitGapMs = 300;
    SimLink link = SimLink::OpenPty(dir.File("ttyH8sim"));
    MonitorEnd monitor(dir.File("ttyH8sim"));
    ASSERT_TRUE(monitor.Ok());
    SimRun run(o, link);
    const auto sizes = monitor.BurstSizes(10, 120, 5000);
    ASSERT_EQ(run.Join(), kExitDone);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 2, 3}));
}

TEST(SimulatorTest, FrameLimitHoldsWhenASplitOutlastsThePeriod) {
    TempDir dir;
    SimOptions o = FastOptions();
    o.periodMs = 50;
    o.frames = 2;
    o.lingerMs = 300;
    o.faults.splitAt = 1;
    o.faults.splitEvery = 1;
    o.faults.splitGapMs = 200;  // the second burst comes after later slots
    SimLink link = SimLink::OpenPty(dir.File("ttyH8sim"));
    MonitorEnd monitor(dir.File("ttyH8sim"));
    ASSERT_TRUE(monitor.Ok());
    SimRun run(o, link);
    ASSERT_EQ(run.Join(), kExitDone);
    EXPECT_EQ(run.Sim().FramesSent(), 2);
    EXPECT_EQ(monitor.Read(100, 200).size(), 10u);
}

TEST(SimulatorTest, HangUpMakesTheMonitorsReadsAndWritesFail) {
    TempDir dir;
    const std::string path = dir.File("ttyH8sim");
    SimOptions o = FastOptions();
    o.faults.hangUpAfter = 2;
    o.lingerMs = 100;
    SimLink link = SimLink::OpenPty(path);
    MonitorEnd monitor(path);
    ASSERT_TRUE(monitor.Ok());
    SimRun run(o, link);
    const auto got = monitor.Read(100, 3000);
    EXPECT_EQ(got.size(), 10u);
    EXPECT_TRUE(monitor.hungUp);
    EXPECT_LT(::write(monitor.Fd(), "x", 1), 0) << "a write after the hang-up must fail";
    EXPECT_EQ(run.Join(), kExitDone);
    EXPECT_EQ(run.Sim().FramesSent(), 2);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

TEST(SimulatorTest, HangUpDelayLetsTheMonitorTakeTheLastFrameFirst) {
    TempDir dir;
    const std::string path = dir.File("ttyH8sim");
    SimOptions o = FastOptions();
    o.faults.hangUpAfter = 2;
    o.faults.hangUpDelayMs = 600;
    SimLink link = SimLink::OpenPty(path);
    MonitorEnd monitor(path);
    ASSERT_TRUE(monitor.Ok());
    SimRun run(o, link);
    EXPECT_EQ(monitor.Read(10, 3000).size(), 10u);
    EXPECT_FALSE(monitor.hungUp);
    // Still a line: what the monitor writes now reaches the simulator.
    EXPECT_EQ(::write(monitor.Fd(), "x", 1), 1);
    EXPECT_EQ(monitor.Read(100, 3000).size(), 0u);
    EXPECT_TRUE(monitor.hungUp);
    EXPECT_EQ(run.Join(), kExitDone);
}

TEST(SimulatorTest, KeepLinkLeavesTheDeadLinkInPlace) {
    TempDir dir;
    const std::string path = dir.File("ttyH8sim");
    SimOptions o = FastOptions();
    o.faults.hangUpAfter = 1;
    o.keepLink = true;
    SimLink link = SimLink::OpenPty(path);
    MonitorEnd monitor(path);
    SimRun run(o, link);
    EXPECT_EQ(run.Join(), kExitDone);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST(SimulatorTest, TheNextMonitorIsNotRefusedAfterOneWasKilled) {
    TempDir dir;
    const std::string path = dir.File("ttyH8sim");
    SimOptions o = FastOptions();
    SimLink link = SimLink::OpenPty(path);
    SimRun run(o, link);
    {
        MonitorEnd first(path);
        ASSERT_TRUE(first.Ok());
        ASSERT_EQ(::ioctl(first.Fd(), TIOCEXCL), 0);
        EXPECT_EQ(first.Read(5, 3000).size(), 5u);
    }  // gone without TIOCNXCL, as after a kill
    std::optional<bool> claimed;
    for (int k = 0; k < 100; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        claimed = Claimed(path);
        if (claimed == std::optional<bool>(false)) break;
    }
    EXPECT_EQ(claimed, std::optional<bool>(false));
    MonitorEnd second(path);
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.Read(5, 3000).size(), 5u);
}

TEST(SimulatorTest, PartialParameterFramesAreLoggedAsFragments) {
    PtyPair line;
    SimOptions o = FastOptions();
    SimLink link = SimLink::OpenDevice(line.SlaveName(), 4800, 'E');
    SimRun run(o, link);
    ASSERT_GE(line.Receive(3000, 5).size(), 5u);
    line.Send({0x07, 0xD0, 0x00});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    line.Send({0x07, 0xD0, 0x00, 0x01, 0x38, 0x80, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00});
    for (int k = 0; k < 100 && run.Sim().ParamFramesReceived() == 0; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.Stop();
    EXPECT_EQ(run.Rx(),
              "RX-FRAGMENT 07 D0 00\n"
              "RX 07 D0 00 01 38 80 00 00 00 64 00 00 00 00 00 00 set=200 P=0.008 I=1e-05 D=0\n");
}

}  // namespace
}  // namespace h8::sim
