// What this machine charges a process for the things every frame of the
// monitor does at least once, each after a sleep as long as the time between
// frames (so caches and the scheduler are as cold as the monitor finds them):
// being woken, appending a line to a file opened and closed again, the same
// to a file kept open, and handing a few kilobytes to a sleeping peer (the
// flush to the X server).  CPU is the thread's own account
// (CLOCK_THREAD_CPUTIME_ID), kernel time included.
//
//   h8_bench_floor [--period-ms N] [--rounds N] [--file PATH]

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int64_t ThreadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void Sleep(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0) {
    }
}

constexpr char kLine[] = " 328 \t 700 \r\n";  // a ddd.dat line

// Microseconds of CPU per wake-up from a periodic timer.
double WakeUps(int periodMs, int rounds) {
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long ns = static_cast<long>(periodMs % 1000) * 1000000L;
    const itimerspec every{{periodMs / 1000, ns}, {periodMs / 1000, ns}};
    ::timerfd_settime(fd, 0, &every, nullptr);
    std::int64_t start = 0;
    for (int i = -1; i < rounds; ++i) {
        if (i == 0) start = ThreadCpuNs();
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        std::uint64_t expired = 0;
        [[maybe_unused]] const auto n = ::read(fd, &expired, sizeof expired);
    }
    const double us = static_cast<double>(ThreadCpuNs() - start) / 1000.0 / rounds;
    ::close(fd);
    return us;
}

// Microseconds of CPU per call of `step`, each after a sleep.
template <typename Step>
double EachAfterSleep(int periodMs, int rounds, Step step) {
    std::int64_t total = 0;
    for (int i = -1; i < rounds; ++i) {
        Sleep(periodMs);
        const std::int64_t t0 = ThreadCpuNs();
        step();
        if (i >= 0) total += ThreadCpuNs() - t0;
    }
    return static_cast<double>(total) / 1000.0 / rounds;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int periodMs = 260;
    int rounds = 40;
    std::string path = "h8-floor.tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--period-ms") {
            periodMs = std::atoi(argv[i + 1]);
        } else if (option == "--rounds") {
            rounds = std::atoi(argv[i + 1]);
        } else if (option == "--file") {
            path = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: %s [--period-ms N] [--rounds N] [--file PATH]\n", argv[0]);
            return 2;
        }
    }
    if (periodMs <= 0 || rounds <= 0) return 2;
    bool ok = true;

    std::printf("every %d ms, %d rounds; CPU of the thread in microseconds\n", periodMs, rounds);
    std::printf("  woken by a timer (timerfd, poll):             %7.1f\n",
                WakeUps(periodMs, rounds));

    ::unlink(path.c_str());
    const double reopened = EachAfterSleep(periodMs, rounds, [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        ok = fd >= 0 && WriteAll(fd, kLine, sizeof kLine - 1) && ok;
        if (fd >= 0) ::close(fd);
    });
    std::printf("  a line: open, write, close (%s): %7.1f\n", path.c_str(), reopened);
    const int kept = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ok = kept >= 0 && ok;
    const double appended = EachAfterSleep(
        periodMs, rounds, [&] { ok = WriteAll(kept, kLine, sizeof kLine - 1) && ok; });
    std::printf("  a line to the file kept open:                 %7.1f\n", appended);
    if (kept >= 0) ::close(kept);
    ::unlink(path.c_str());

    // A peer that sleeps until bytes come, as the X server does.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
    std::thread peer([fd = pair[1]] {
        std::vector<char> buffer(65536);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
    });
    const std::vector<char> image(7 * 1024, '\x5a');
    const double handed = EachAfterSleep(
        periodMs, rounds, [&] { ok = WriteAll(pair[0], image.data(), image.size()) && ok; });
    std::printf("  7 KB to a sleeping peer (a unix socket):      %7.1f\n", handed);
    ::close(pair[0]);
    peer.join();
    ::close(pair[1]);
    if (!ok) std::fprintf(stderr, "h8_bench_floor: a write failed\n");
    return ok ? 0 : 1;
}
