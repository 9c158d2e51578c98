/*
 * Drives Linux terminals through non-blocking descriptors that double as handles. Open resolves a
 * name, claims the terminal and records it in open_, where later calls look the handle up before
 * they touch the descriptor. Line settings are translated to termios, written, read back, and
 * undone if the driver kept something else. Read and Write try the transfer first and poll only
 * when nothing moved, against deadlines made from the port's stored time-outs. watches_ holds
 * pointers it does not own: a watch that ends calls Forget, while Close and the destructor silence
 * it before the descriptor goes.
 */
#include "serial/PosixSerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "serial/ComPorts.h"
#include "serial/PlatformSerialDevice.h"
#include "serial/PosixLineSpeed.h"
#include "serial/PosixPortWatch.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::serial {
namespace {

namespace keys = settings::keys;
// The largest transfer a signed 32-bit count can report.
constexpr std::int64_t kMaxTransfer = std::numeric_limits<std::int32_t>::max();
using Clock = std::chrono::steady_clock;

struct SpeedCode {
    std::int64_t bits;
    speed_t code;
};
// POSIX does not promise that a B-constant equals its speed, so the pairs are spelled out and
// searched in both directions. A speed missing here is not refused: WriteSpeed sends it as a
// number instead.
constexpr SpeedCode kSpeedCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCodeFor(std::int64_t bits, speed_t& code) {
    for (const auto& s : kSpeedCodes) {
        if (s.bits == bits) {
            code = s.code;
            return true;
        }
    }
    return false;
}

// 0 stands for a code not in the table. SpeedTook then rejects the setting, and SetLineSettings
// takes an old speed of 0 as one it cannot put back.
std::int64_t BitsForCode(speed_t code) {
    for (const auto& s : kSpeedCodes) {
        if (s.code == code) return s.bits;
    }
    return 0;
}

// The number comes first because a speed set through BOTHER has no code to look up; the table
// serves only when the termios2 call fails.
std::int64_t ReadSpeed(int fd, const termios& t) {
    std::int64_t speed = 0;
    if (posix::ReadLineSpeed(fd, speed)) return speed;
    return BitsForCode(cfgetospeed(&t));
}

bool WriteSpeed(int fd, termios& t, std::int64_t bits) {
    speed_t code{};
    if (SpeedCodeFor(bits, code)) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
        return ::tcsetattr(fd, TCSANOW, &t) == 0;
    }
    // The flags go in first, with the speed `t` already carries, and the number follows.
    // Acceptable has capped a requested speed at the signed 32-bit maximum, so the cast loses
    // nothing.
    return ::tcsetattr(fd, TCSANOW, &t) == 0 &&
           posix::WriteLineSpeed(fd, static_cast<std::uint32_t>(bits));
}

// UNIX 98 pseudo-terminal slaves carry 8 bits without parity whatever is
// asked, and refuse a request for parity outright; they are the stand-in
// for a controller, so that is what is asked of them.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    // Linux gives these slaves the major numbers 136 to 143. Asking the descriptor rather than the
    // path also works when the device was opened through a link.
    return m >= 136 && m <= 143;
}

tcflag_t SizeFlag(std::int32_t byteSize) {
    switch (byteSize) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// CSIZE masks a field of several bits, so the masked value is compared whole; testing single bits
// would confuse the sizes.
std::int32_t DataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

bool InByteRange(std::int32_t v) {
    return v >= 0 && v <= 255;
}

// What a driver can take at all; anything else is refused before it is tried.
bool Acceptable(const LineSettings& s) {
    if (s.baudRate <= 0 || s.baudRate > std::numeric_limits<std::int32_t>::max()) return false;
    if (s.dataBits < 5 || s.dataBits > 8) return false;
    if (s.parity < 0 || s.parity > 4) return false;
    // One and a half stop bits exist only with 5 data bits, two only without.
    if (s.stopBits == 1 && s.dataBits != 5) return false;
    if (s.stopBits == kTwoStopBits && s.dataBits == 5) return false;
    if (s.stopBits != kOneStopBit && s.stopBits != 1 && s.stopBits != kTwoStopBits) return false;
    // Checked here because Requested narrows both characters to cc_t, where 256 would silently
    // become 0.
    if (!InByteRange(s.xonChar) || !InByteRange(s.xoffChar)) return false;
    // With equal characters a received byte could mean stop as well as go. Without software flow
    // control neither is used, so a pair of zeros passes.
    if ((s.xonXoffOut || s.xonXoffIn) && s.xonChar == s.xoffChar) return false;
    if (s.xonLimit < 0 || s.xonLimit > 65535 || s.xoffLimit < 0 || s.xoffLimit > 65535)
        return false;
    // The terminal layer has no text mode and no DSR handshake.
    if (!s.binary || s.dsrFlow) return false;
    return true;
}

// The termios a set of line settings asks for; every flag not named stays.
termios Requested(termios t, const LineSettings& s) {
    // Input must arrive byte for byte: ICRNL would turn 13 into 10, and ISTRIP would cut 0xC1 down
    // to 0x41. The flow control and parity check bits are cleared too, so that the lines below set
    // them only when asked for, whatever the previous user of the port left.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXANY | IMAXBEL | IXON | IXOFF | INPCK);
    if (s.xonXoffOut) t.c_iflag |= IXON;
    if (s.xonXoffIn) t.c_iflag |= IXOFF;
    if (s.checkParity) t.c_iflag |= INPCK;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Without ICANON bytes are readable before a line end comes, without ISIG a received control
    // character raises no signal, and without ECHO nothing received is sent back to the other
    // side.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CREAD turns the receiver on. CLOCAL ignores the modem control lines, so a three-wire cable
    // without carrier detect is not taken for a hang-up.
    t.c_cflag |= CREAD | CLOCAL | SizeFlag(s.dataBits);
    // CMSPAR makes the parity bit constant, and PARODD then picks its value: set for mark (3),
    // clear for space (4). Without CMSPAR the same flag tells odd (1) from even (2).
    switch (s.parity) {
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // One flag serves both longer settings. Acceptable allows one and a half only with 5 data bits
    // and two only with more, so the flag and the size together stay unambiguous.
    if (s.stopBits != kOneStopBit) t.c_cflag |= CSTOPB;
    if (s.ctsFlow) t.c_cflag |= CRTSCTS;

    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    // Zero for both makes a read return at once with whatever is queued. All waiting is done in
    // Read, which knows the time-outs.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

// Drivers report the speed they reached, which may miss an odd request by a
// little; a serial line tolerates about 3 %, more is a refusal.
bool SpeedTook(std::int64_t asked, std::int64_t got) {
    // Multiplying instead of dividing keeps the test exact in integers: for 115200 asked, a result
    // up to 3456 off passes, so 112000 is accepted and 111000 is not.
    return std::llabs(asked - got) * 100 <= asked * 3;
}

// Compares only what Requested decides and a driver might drop. The speed bits are left out, since
// SpeedTook judges the speed with a tolerance.
bool Took(const termios& want, const termios& got) {
    const tcflag_t cmask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CREAD | CLOCAL;
    const tcflag_t imask = IXON | IXOFF | INPCK;
    return (want.c_cflag & cmask) == (got.c_cflag & cmask) &&
           (want.c_iflag & imask) == (got.c_iflag & imask) &&
           want.c_cc[VSTART] == got.c_cc[VSTART] && want.c_cc[VSTOP] == got.c_cc[VSTOP];
}

// Milliseconds left until `deadline`, -1 for none.
int MsLeft(const Clock::time_point* deadline) {
    // A negative time-out makes poll wait without limit.
    if (deadline == nullptr) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // 0 means the deadline has passed, and less than a whole millisecond left counts as that. The
    // cap keeps the value within the int that poll takes.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits until `events` are possible on the device.
enum class Ready { Yes, TimedOut, Failed };
Ready WaitFor(int fd, short events, int timeoutMs) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Ready::Failed;
        if (r == 0) return Ready::TimedOut;
        // Only called after a read or write found nothing to do, so a
        // hang-up here means the device is gone, not that data is pending.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Ready::Failed;
        return Ready::Yes;
    }
}

}  // namespace

PosixSerialDevice::PosixSerialDevice(Resolver resolver) : resolver_(std::move(resolver)) {}

PosixSerialDevice::~PosixSerialDevice() {
    // The callers own the watches, so they are silenced, not deleted. Silence also drops the
    // callback to Forget, which keeps the map unchanged during this loop and stops a watch
    // destroyed later from calling into this object.
    for (const auto& [fd, watch] : watches_) watch->Silence();
    for (const auto& [fd, port] : open_) ::close(fd);
}

PosixSerialDevice::Port* PosixSerialDevice::Find(std::int32_t handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

std::int32_t PosixSerialDevice::Open(const std::string& name) {
    // A missing resolver and a name it cannot place both end as an empty path, which fails without
    // touching a device.
    const std::string path = resolver_ ? resolver_(name) : std::string();
    if (path.empty()) return -1;

    // Not our controlling terminal, and no one else's port while we hold it.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    if (fd == 0) {
        // Handle 0 reads as a failed open.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) return -1;
        // The exclusive claim belongs to the terminal and not to the descriptor number, so it
        // survives the move.
        fd = moved;
    }
    // A new port starts with all time-outs 0, so until SetTimeouts is called a Read waits for
    // every byte asked for.
    open_[fd] = Port{};
    return fd;
}

bool PosixSerialDevice::SetQueueSizes(std::int32_t handle, std::int32_t inQueue,
                                      std::int32_t outQueue) {
    // The terminal layer sizes its queues itself; only the handle is checked.
    termios t{};
    return Find(handle) != nullptr && inQueue > 0 && outQueue > 0 && ::tcgetattr(handle, &t) == 0;
}

bool PosixSerialDevice::GetLineSettings(std::int32_t handle, LineSettings& settings) {
    const Port* port = Find(handle);
    termios t{};
    if (port == nullptr || ::tcgetattr(handle, &t) != 0) return false;

    LineSettings s = settings;
    s.baudRate = ReadSpeed(handle, t);
    s.dataBits = DataBitsOf(t.c_cflag);
    // PARENB decides first, because PARODD and CMSPAR may be left set while parity is off.
    if (!(t.c_cflag & PARENB)) {
        s.parity = 0;
    } else if (t.c_cflag & CMSPAR) {
        s.parity = (t.c_cflag & PARODD) ? 3 : 4;
    } else {
        s.parity = (t.c_cflag & PARODD) ? 1 : 2;
    }
    if (!(t.c_cflag & CSTOPB)) {
        s.stopBits = kOneStopBit;
    } else {
        // The data bits must be decoded before this: CSTOPB means one and a half stop bits with 5
        // of them and two otherwise.
        s.stopBits = s.dataBits == 5 ? 1 : kTwoStopBits;
    }
    s.binary = true;
    s.checkParity = (t.c_iflag & INPCK) != 0;
    s.ctsFlow = (t.c_cflag & CRTSCTS) != 0;
    s.dsrFlow = false;
    s.xonXoffOut = (t.c_iflag & IXON) != 0;
    s.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    s.xonChar = t.c_cc[VSTART];
    s.xoffChar = t.c_cc[VSTOP];
    s.xonLimit = port->xonLim;
    s.xoffLimit = port->xoffLim;
    settings = s;
    return true;
}

bool PosixSerialDevice::SetLineSettings(std::int32_t handle, const LineSettings& settings) {
    Port* port = Find(handle);
    termios old{};
    if (port == nullptr || !Acceptable(settings) || ::tcgetattr(handle, &old) != 0) return false;
    // Taken before anything is written, since a speed without a B-constant could not be recovered
    // from `old` through the table.
    const std::int64_t oldSpeed = ReadSpeed(handle, old);

    termios want = Requested(old, settings);
    if (IsPseudoTerminal(handle)) {
        // Took later compares against `want`, so it has to describe what the pseudo-terminal will
        // really hold. A request for 7 data bits with even parity thus succeeds as 8 bits without
        // parity.
        want.c_cflag = (want.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    }
    // WriteSpeed puts speed codes into the record it is given, so it gets a copy and `want` stays
    // as the yardstick.
    termios set = want;
    bool ok = WriteSpeed(handle, set, settings.baudRate);

    // tcsetattr succeeds when any part took; read back what the driver kept.
    termios got{};
    ok = ok && ::tcgetattr(handle, &got) == 0 && Took(want, got) &&
         SpeedTook(settings.baudRate, ReadSpeed(handle, got));
    if (!ok) {
        ::tcsetattr(handle, TCSANOW, &old);
        // The call above put the old flags back; this one also restores a speed that only termios2
        // can express.
        if (oldSpeed > 0) WriteSpeed(handle, old, oldSpeed);
        return false;
    }
    // Termios has no place for these limits. They are kept only once the driver has accepted the
    // rest, so GetLineSettings never reports limits from a refused request.
    port->xonLim = settings.xonLimit;
    port->xoffLim = settings.xoffLimit;
    return true;
}

bool PosixSerialDevice::SetTimeouts(std::int32_t handle, const Timeouts& timeouts) {
    Port* port = Find(handle);
    if (port == nullptr) return false;
    port->timeouts = timeouts;
    return true;
}

bool PosixSerialDevice::BytesWaiting(std::int32_t handle, std::int32_t& inQueue) {
    int waiting = 0;
    if (Find(handle) == nullptr || ::ioctl(handle, FIONREAD, &waiting) != 0) return false;
    inQueue = waiting;
    return true;
}

bool PosixSerialDevice::Read(std::int32_t handle, std::span<std::uint8_t> into,
                             std::int32_t& read) {
    read = 0;
    const Port* port = Find(handle);
    if (port == nullptr || into.size() > static_cast<std::size_t>(kMaxTransfer)) return false;
    std::uint8_t* const buffer = into.data();
    const auto count = static_cast<std::int32_t>(into.size());
    // Asking for nothing succeeds at once, without a wait on the time-outs.
    if (count == 0) return true;

    // The total time-out runs from the call, the interval one from the last
    // byte; with neither set the read waits for all `count` bytes.
    const Timeouts& to = port->timeouts;
    // Widened before multiplying. 100 bytes at 2 ms each plus a base of 50 give 250 ms for the
    // whole call.
    const long long totalMs = static_cast<long long>(to.readPerByteMs) * count + to.readBaseMs;
    // Kept apart from the sum, because a total of 0 means no limit and not a deadline that has
    // already passed.
    const bool hasTotal = to.readPerByteMs > 0 || to.readBaseMs > 0;
    const Clock::time_point totalEnd = Clock::now() + std::chrono::milliseconds(totalMs);
    Clock::time_point intervalEnd{};

    // Each round reads before it looks at the clock, so bytes already queued are collected even
    // when the time is up.
    for (;;) {
        const ssize_t n = ::read(handle, buffer + read, static_cast<size_t>(count - read));
        if (n > 0) {
            read += static_cast<std::int32_t>(n);
            if (read == count) return true;
            intervalEnd = Clock::now() + std::chrono::milliseconds(std::max(0, to.readIntervalMs));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 goes on to the wait just like EAGAIN: with VMIN and VTIME at 0 an empty
        // queue can read as 0 bytes. The poll in WaitFor then tells a silent line from a lost
        // device.
        if (n < 0 && errno != EAGAIN) return false;

        const Clock::time_point* end = nullptr;
        if (hasTotal) end = &totalEnd;
        // The earlier deadline wins, and the interval counts only after a first byte. With a base
        // of 500 ms and an interval of 20 ms, a lone byte at 100 ms ends the read at about 120 ms,
        // while a silent line holds it for 500 ms.
        if (read > 0 && to.readIntervalMs > 0 && (end == nullptr || intervalEnd < *end)) {
            end = &intervalEnd;
        }
        const int left = MsLeft(end);
        // Running out of time is a success; `read` tells how many bytes came, possibly none.
        if (left == 0) return true;
        const Ready r = WaitFor(handle, POLLIN, left);
        if (r == Ready::Failed) return false;
        if (r == Ready::TimedOut) return true;
    }
}

bool PosixSerialDevice::Write(std::int32_t handle, std::span<const std::uint8_t> bytes,
                              std::int32_t& written) {
    written = 0;
    const Port* port = Find(handle);
    if (port == nullptr || bytes.size() > static_cast<std::size_t>(kMaxTransfer)) return false;
    const auto count = static_cast<std::int32_t>(bytes.size());

    const Timeouts& to = port->timeouts;
    const long long totalMs = static_cast<long long>(to.writePerByteMs) * count + to.writeBaseMs;
    const bool hasTotal = to.writePerByteMs > 0 || to.writeBaseMs > 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(totalMs);

    // An empty span skips the loop and succeeds with `written` 0. Otherwise the driver may take
    // the bytes in pieces, and each round goes on after the last one accepted.
    while (written < count) {
        const ssize_t n =
            ::write(handle, bytes.data() + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<std::int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;

        // A write that runs out of time is a short write, not a failure.
        const int left = MsLeft(hasTotal ? &end : nullptr);
        if (left == 0) return true;
        const Ready r = WaitFor(handle, POLLOUT, left);
        if (r == Ready::Failed) return false;
        if (r == Ready::TimedOut) return true;
    }
    return true;
}

std::unique_ptr<PortWatch> PosixSerialDevice::Watch(std::int32_t handle, PortWatchEvents events) {
    if (Find(handle) == nullptr) return nullptr;
    // One watch per descriptor: a second one takes over from the first.
    if (const auto it = watches_.find(handle); it != watches_.end()) it->second->Silence();
    auto watch = std::make_unique<PosixPortWatch>(handle, std::move(events),
                                                  [this](PosixPortWatch* w) { Forget(w); });
    // Replaces the entry of a silenced predecessor, which its owner may still hold.
    watches_[handle] = watch.get();
    return watch;
}

void PosixSerialDevice::Forget(PosixPortWatch* watch) {
    const auto it = watches_.find(watch->Descriptor());
    // The pointer is compared as well as the descriptor, so an older watch on the same number
    // cannot remove the entry of its successor.
    if (it != watches_.end() && it->second == watch) watches_.erase(it);
}

bool PosixSerialDevice::Close(std::int32_t handle) {
    if (Find(handle) == nullptr) return false;
    if (const auto it = watches_.find(handle); it != watches_.end()) {
        // Must come before close(): the number can be given to another file at once, and a
        // notifier still enabled would then watch that file.
        it->second->Silence();
        watches_.erase(it);
    }
    // The claim ends with the handle, also while another descriptor keeps
    // the terminal alive; the descriptor is gone after close() whatever it
    // returns.
    ::ioctl(handle, TIOCNXCL);
    // The handle is forgotten even if close() reports an error, so a second Close fails here and
    // cannot hit a descriptor that reused the number.
    open_.erase(handle);
    return ::close(handle) == 0;
}

}  // namespace h8::serial

namespace h8::serial {

bool NumberedPseudoTerminal(const std::string& deviceName) {
    const std::string prefix = "/dev/pts/";
    // Demanding something after the prefix matters because all_of is true for an empty range. So
    // /dev/pts/3 passes, while /dev/pts/ and /dev/pts/ptmx do not.
    if (deviceName.size() <= prefix.size() || deviceName.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(deviceName.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       deviceName.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::unique_ptr<SerialDevice> MakePlatformSerialDevice(const ComPortMap& map) {
    // The map is captured by reference: it must outlive the device, and each Open sees its
    // contents as they are at that moment.
    return std::make_unique<PosixSerialDevice>(
        [&map](const std::string& name) { return map.DeviceForOpen(name); });
}

}  // namespace h8::serial
