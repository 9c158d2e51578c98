/*
 * Runs the POSIX serial device against pseudo-terminals in place of real ports, after checking how
 * COM names lead to device paths. The device opens the slave end, while the test plays the far
 * side of the line through the master end: it sends, receives, leaves bytes unread or hangs up.
 * The watch tests add the Qt event loop, where callbacks run while the test is processing events;
 * they leave their counts and bytes in the fixture for the test to check. Waits are bounded, so a
 * missing event fails a test instead of hanging it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "serial/ComPorts.h"
#include "serial/PosixSerialDevice.h"
#include "settings/IniFile.h"
#include "support/CaseName.h"
#include "support/Pty.h"
#include "support/PtySpeed.h"

namespace h8::test {
namespace {

using serial::LineSettings;
using serial::PosixSerialDevice;

struct PathCase {
    const char* comName;
    const char* device;
};

class ResolveDevicePathTest : public ::testing::TestWithParam<PathCase> {
  protected:
    TempDir dir;
    settings::IniFile ini{dir.File("Mon0.ini")};
};

// A key wins over the default, whatever its case and the blanks around the equals sign: the long
// name of com12 finds "com12 = /dev/ttyACM3". Without a key, COM n leads to ttyS n-1, so com9
// gives /dev/ttyS8. A name that is no COM port gives an empty path.
TEST_P(ResolveDevicePathTest, PortsSectionNamesTheDeviceElseTtyS) {
    const std::string text =
        "[COM]\r\nCOMPORT=0\r\n[PORTS]\r\nCOM1=/dev/ttyUSB0\r\ncom12 = /dev/ttyACM3\r\n"
        "COM29=/dev/serial/by-id/usb-x\r\n";
    WriteFileBytes(dir.File("Mon0.ini"), text);
    EXPECT_EQ(serial::ResolveDevicePath(ini, GetParam().comName), GetParam().device)
        << GetParam().comName;
    EXPECT_EQ(ReadFileBytes(dir.File("Mon0.ini")), text);  // read only
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolveDevicePathTest,
    ::testing::Values(PathCase{"com1", "/dev/ttyUSB0"}, PathCase{"com2", "/dev/ttyS1"},
                      PathCase{"com9", "/dev/ttyS8"}, PathCase{"\\\\.\\com10", "/dev/ttyS9"},
                      PathCase{"\\\\.\\com12", "/dev/ttyACM3"},
                      PathCase{"\\\\.\\com29", "/dev/serial/by-id/usb-x"}, PathCase{"", ""},
                      PathCase{"com0", ""}, PathCase{"com", ""}, PathCase{"com1x", ""},
                      PathCase{"lpt1", ""}, PathCase{"\\\\.\\", ""}),
    [](const auto& info) {
        return h8::test::NumberedCaseName(info.index, {info.param.comName, info.param.device});
    });

TEST(ResolveDevicePathWithoutFileTest, ComNIsTtySNMinus1AndNothingIsWritten) {
    TempDir dir;
    settings::IniFile ini(dir.File("Mon0.ini"));
    EXPECT_EQ(serial::ResolveDevicePath(ini, "com1"), "/dev/ttyS0");
    EXPECT_EQ(serial::ResolveDevicePath(ini, "\\\\.\\com29"), "/dev/ttyS28");
    // Asks only whether the file exists: a lookup must not even create an empty one.
    EXPECT_EQ(::access(dir.File("Mon0.ini").c_str(), F_OK), -1);
}

class PosixPortsTest : public ::testing::Test {
  protected:
    // This lookup stands in for the settings file. Only com1 leads to the pseudo-terminal; other
    // names pass through unchanged, so a test can hand Open a path of its own.
    PosixPortsTest()
        : ports([this](const std::string& name) {
              return name == "com1" ? pty.SlaveName() : name;
          }) {}

    std::int32_t OpenCom1() {
        // The check is not fatal because GoogleTest's fatal ones can only be used in functions
        // that return nothing.
        const std::int32_t h = ports.Open("com1");
        EXPECT_GT(h, 0);
        return h;
    }

    // Declared before the device, so it is destroyed after it and the terminal outlives the
    // handles opened on it.
    PtyPair pty;
    PosixSerialDevice ports;
};

TEST_F(PosixPortsTest, OnlyTerminalsOpen) {
    TempDir dir;
    WriteFileBytes(dir.File("plain"), "x");
    // The last three exist and could be opened as files or folders, but none is a terminal, so
    // they must be turned away like a missing path.
    for (const std::string& name : {std::string(), std::string("/nonexistent/tty"),
                                    std::string("/dev/null"), dir.File("plain"), dir.Path()}) {
        EXPECT_EQ(ports.Open(name), -1) << name;
    }
}

TEST_F(PosixPortsTest, OpenIsExclusive) {
    const std::int32_t h = OpenCom1();
    // A direct open, past the device under test. O_NOCTTY keeps the terminal from becoming the
    // process's controlling one, and O_NONBLOCK keeps the call from waiting for a carrier.
    const int again = ::open(pty.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (again < 0) {
        EXPECT_EQ(errno, EBUSY);
    } else {
        // A privileged process may open it all the same; the flag is there.
        int exclusive = 0;
        // The exclusive flag belongs to the terminal and not to one descriptor, so it can be read
        // through this second one.
        ASSERT_EQ(::ioctl(again, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        ::close(again);
    }
    ASSERT_TRUE(ports.Close(h));
}

TEST_F(PosixPortsTest, HandlesNotOpenedHereFailEveryOperation) {
    const std::int32_t closedHandle = OpenCom1();
    ASSERT_TRUE(ports.Close(closedHandle));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);

    // The pipe's write end is a valid descriptor that the device did not open. Asking the kernel
    // whether the number is in use would let it through; only the device's own record of its
    // handles can refuse it.
    for (const std::int32_t h : {0, -1, 99999, closedHandle, pipeFds[1]}) {
        LineSettings s;
        s.baudRate = 9600;
        std::int32_t n = 0;
        std::uint8_t buf[4] = {1, 2, 3, 4};
        EXPECT_FALSE(ports.SetQueueSizes(h, 12800, 1200)) << h;
        EXPECT_FALSE(ports.GetLineSettings(h, s)) << h;
        EXPECT_FALSE(ports.SetLineSettings(h, s)) << h;
        EXPECT_FALSE(ports.SetTimeouts(h, serial::Timeouts{})) << h;
        EXPECT_FALSE(ports.BytesWaiting(h, n)) << h;
        EXPECT_FALSE(ports.Read(h, std::span(buf, 4), n)) << h;
        EXPECT_FALSE(ports.Write(h, std::span<const std::uint8_t>(buf, 4), n)) << h;
        EXPECT_FALSE(ports.Close(h)) << h;
    }
    // Nothing reached the descriptor that merely shares a number.
    ::close(pipeFds[1]);
    char c;
    // With the write end closed, reading an empty pipe returns 0. Had the write above gone
    // through, this would return 1.
    EXPECT_EQ(::read(pipeFds[0], &c, 1), 0);
    ::close(pipeFds[0]);
}

TEST_F(PosixPortsTest, StateReadsBackWhatWasSet) {
    const std::int32_t h = OpenCom1();
    LineSettings s;
    ASSERT_TRUE(ports.GetLineSettings(h, s));
    // Not one of the standard terminal speeds, so it also shows that the device can set a rate
    // without a named constant.
    s.baudRate = 56000;
    s.dataBits = 8;
    s.stopBits = serial::kTwoStopBits;
    s.parity = 0;
    s.xonXoffOut = true;
    s.xonXoffIn = true;
    s.xonChar = 0x21;
    s.xoffChar = 0x22;
    s.xonLimit = 100;
    s.xoffLimit = 200;
    s.ctsFlow = true;
    ASSERT_TRUE(ports.SetLineSettings(h, s));

    LineSettings back;
    ASSERT_TRUE(ports.GetLineSettings(h, back));
    // The terminal's own settings have no place for the XON and XOFF limits, so the whole record
    // can match only if the device remembers them itself.
    EXPECT_EQ(back, s);
    // Asked at the other end of the line, so it shows that the speed reached the terminal and not
    // just the remembered record.
    EXPECT_EQ(LineSpeedOf(pty.MasterFd()), 56000);
}

TEST_F(PosixPortsTest, ImpossibleSettingsAreRefusedAndLeaveTheLine) {
    const std::int32_t h = OpenCom1();
    LineSettings good;
    ASSERT_TRUE(ports.GetLineSettings(h, good));
    // A known good speed, accepted before the cases start, so that a refusal below comes from the
    // case's own change.
    good.baudRate = 9600;
    ASSERT_TRUE(ports.SetLineSettings(h, good));

    struct Case {
        const char* what;
        void (*change)(LineSettings&);
    };
    const Case cases[] = {
        {"9 bits", [](LineSettings& s) { s.dataBits = 9; }},
        {"parity 5", [](LineSettings& s) { s.parity = 5; }},
        {"speed 0", [](LineSettings& s) { s.baudRate = 0; }},
        {"speed past 32 bits", [](LineSettings& s) { s.baudRate = 2516582400LL; }},
        {"1.5 stop bits with 8 data bits", [](LineSettings& s) { s.stopBits = 1; }},
        {"stop bits code 3", [](LineSettings& s) { s.stopBits = 3; }},
        {"XON char outside a byte", [](LineSettings& s) { s.xonChar = 256; }},
        {"same XON and XOFF",
         [](LineSettings& s) {
             s.xonXoffOut = true;
             s.xonChar = s.xoffChar = 0x11;
         }},
        {"XOFF limit outside a word", [](LineSettings& s) { s.xoffLimit = 65536; }},
        {"DSR handshake", [](LineSettings& s) { s.dsrFlow = true; }},
        {"text mode", [](LineSettings& s) { s.binary = false; }},
    };
    for (const Case& c : cases) {
        LineSettings s = good;
        c.change(s);
        EXPECT_FALSE(ports.SetLineSettings(h, s)) << c.what;
        LineSettings now;
        ASSERT_TRUE(ports.GetLineSettings(h, now));
        // A refused record must leave nothing half applied, so the settings are read back and
        // compared as a whole after each case.
        EXPECT_EQ(now, good) << c.what;
    }
}

TEST_F(PosixPortsTest, QueueCountReadAndWriteOverTheLine) {
    const std::int32_t h = OpenCom1();
    LineSettings s;
    ASSERT_TRUE(ports.GetLineSettings(h, s));
    // A record the device reports must be one it also accepts, unchanged.
    ASSERT_TRUE(ports.SetLineSettings(h, s));
    ASSERT_TRUE(ports.SetTimeouts(h, serial::Timeouts{100, 1, 100, 1, 100}));

    pty.Send({9, 8, 7, 6});
    std::int32_t waiting = 0;
    // Bytes written to the master need not be there for the slave at once. This polls for about a
    // second at most, 200 rounds of 5 ms, and stops as soon as the four have arrived.
    for (int i = 0; i < 200 && waiting < 4; ++i) {
        ASSERT_TRUE(ports.BytesWaiting(h, waiting));
        if (waiting < 4) ::usleep(5000);
    }
    ASSERT_EQ(waiting, 4);
    std::uint8_t buf[8] = {};
    std::int32_t read = 0;
    ASSERT_TRUE(ports.Read(h, std::span(buf, 4), read));
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 4), (std::vector<std::uint8_t>{9, 8, 7, 6}));

    const std::uint8_t out[3] = {0x0d, 0x0a, 0x00};  // no translation on the way out
    std::int32_t written = 0;
    ASSERT_TRUE(ports.Write(h, out, written));
    EXPECT_EQ(written, 3);
    // With a terminal's usual output processing, 0x0a would go out as 0x0d 0x0a and the line would
    // carry four bytes. Getting the same three back shows that it is switched off.
    EXPECT_EQ(pty.Receive(1000, 3), (std::vector<std::uint8_t>{0x0d, 0x0a, 0x00}));
}

TEST_F(PosixPortsTest, WriteThatRunsOutOfTimeIsAShortSuccess) {
    const std::int32_t h = OpenCom1();
    // With only the last value set, the write gives up after a fixed 50 ms, however many bytes it
    // was given.
    ASSERT_TRUE(ports.SetTimeouts(h, serial::Timeouts{0, 0, 0, 0, 50}));
    // Nobody reads the master, so the line fills up.
    const std::vector<std::uint8_t> big(1 << 20, 0x55);
    // Starts at -1 so that a count that was never filled in fails the check below. The buffer is
    // 1048576 bytes, far more than a pseudo-terminal holds, so the write must come back with only
    // a part sent and still report success.
    std::int32_t written = -1;
    EXPECT_TRUE(ports.Write(h, big, written));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<std::int32_t>(big.size()));
}

TEST_F(PosixPortsTest, HungUpDeviceFailsReadsAndWrites) {
    const std::int32_t h = OpenCom1();
    ASSERT_TRUE(ports.SetTimeouts(h, serial::Timeouts{100, 1, 100, 1, 100}));
    pty.HangUp();
    std::uint8_t buf[4] = {1, 2, 3, 4};
    std::int32_t n = 0;
    EXPECT_FALSE(ports.Read(h, std::span(buf, 4), n));
    EXPECT_FALSE(ports.Write(h, std::span<const std::uint8_t>(buf, 4), n));
    // A lost line still leaves a handle to give back, so closing succeeds where reading and
    // writing fail.
    EXPECT_TRUE(ports.Close(h));
}

}  // namespace
}  // namespace h8::test

namespace h8::test {
namespace {

// Runs the event loop until `done` or about `ms` milliseconds have passed.
template <typename Done>
bool RunEventsUntil(Done done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    // Asked once more after the loop, so a condition that came true during the last round still
    // counts. A condition that never comes true turns the function into a plain delay with events
    // running.
    return done();
}

class PosixWatchTest : public PosixPortsTest {
  protected:
    // The callbacks hold a pointer to the fixture, so the watch must not outlive it; the tests
    // keep it in a local variable. They also read the handle from the fixture when they run, so it
    // has to be set before events are processed.
    serial::PortWatchEvents Counting() {
        return {[this] {
                    ++arrived;
                    // Reads what waits, as the receiver does.
                    std::int32_t n = 0;
                    std::uint8_t buf[64];
                    if (ports.BytesWaiting(h, n) && n > 0) {
                        std::int32_t got = 0;
                        // Takes at most 64 bytes per call, so a longer burst would need further
                        // wake-ups. This is why tests wait for the number of bytes received and
                        // not for a number of calls.
                        ports.Read(h, std::span(buf, std::min<std::size_t>(64, n)), got);
                        received.insert(received.end(), buf, buf + got);
                    }
                },
                [this] { ++lost; }};
    }
    std::int32_t h = 0;
    int arrived = 0;
    int lost = 0;
    std::vector<std::uint8_t> received;
};

TEST_F(PosixWatchTest, WakesForArrivingBytesAndNotWhileDisabled) {
    h = OpenCom1();
    auto watch = ports.Watch(h, Counting());
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->IsEnabled());

    // One round of events with nothing sent, to catch a watch that fires as soon as it is made.
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, 0);  // a quiet line wakes nobody

    pty.Send({1, 2, 3});
    ASSERT_TRUE(RunEventsUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<std::uint8_t>{1, 2, 3}));

    watch->SetEnabled(false);
    // Three bytes may have taken one wake-up or several, so the count is compared with itself and
    // not with a fixed number.
    const int before = arrived;
    pty.Send({4});
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(arrived, before);
    EXPECT_EQ(pty.PendingForSlave(), 1);  // left in the driver's queue

    watch->SetEnabled(true);
    // The byte came while the watch was off, and no new one is sent: switching the watch on again
    // must report what is already waiting.
    ASSERT_TRUE(RunEventsUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(lost, 0);
}

TEST_F(PosixWatchTest, HangUpIsReportedOnce) {
    h = OpenCom1();
    auto watch = ports.Watch(h, Counting());
    ASSERT_NE(watch, nullptr);
    pty.Send({7, 8});
    ASSERT_TRUE(RunEventsUntil([&] { return received.size() == 2; }));
    // A pseudo-terminal's hang-up drops what its master left unread, so the
    // bytes are taken first.
    pty.HangUp();
    ASSERT_TRUE(RunEventsUntil([&] { return lost > 0; }));
    // Keeps events running for another 100 ms, so that a second report of the same hang-up would
    // have time to show.
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(received, (std::vector<std::uint8_t>{7, 8}));
    EXPECT_FALSE(watch->IsEnabled());
    watch->SetEnabled(true);  // a lost port stays unwatched
    EXPECT_FALSE(watch->IsEnabled());
    // The watch switches itself off after the loss but leaves the handle open; closing it is still
    // the caller's part.
    EXPECT_TRUE(ports.Close(h));
}

TEST_F(PosixWatchTest, ClosingTheHandleSilencesItsWatch) {
    h = OpenCom1();
    auto watch = ports.Watch(h, Counting());
    ASSERT_NE(watch, nullptr);
    // The watch object is still alive here. Closing the handle must silence it, as the system may
    // soon give the same number to another port.
    ASSERT_TRUE(ports.Close(h));
    EXPECT_FALSE(watch->IsEnabled());
    // A new descriptor with the same number is no business of the old watch.
    const std::int32_t again = OpenCom1();
    pty.Send({5});
    RunEventsUntil([] { return false; }, 100);
    // If the old watch still listened on the reused number, the byte sent to the new handle would
    // have been counted here.
    EXPECT_EQ(arrived, 0);
    EXPECT_EQ(lost, 0);
    // If the system gave out the same number again, h is an open handle once more and could be
    // watched, so -1 takes its place. Either way the call gets a handle that is not open and must
    // return null.
    EXPECT_EQ(ports.Watch(h == again ? -1 : h, Counting()), nullptr);
    EXPECT_TRUE(ports.Close(again));
}

}  // namespace
}  // namespace h8::test
