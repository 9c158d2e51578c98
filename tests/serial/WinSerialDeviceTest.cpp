/*
 * Runs the Windows serial device against a real port and its echo: what is written comes back and
 * is read, counted or reported by the watch. The path test needs no hardware; the others take the
 * port name from the environment and are skipped without it. They all use the same port, so each
 * one closes its handle at the end for the next to open. Watch callbacks arrive through the Qt
 * event loop, which a test has to run itself before it can expect any.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "serial/WinSerialDevice.h"
#include "support/CaseName.h"

// Over a real COM port: the driver of these tests (scripts/windows) maps the
// port named by H8_TEST_COM_PORT to a pseudo-terminal in Wine's registry and
// echoes every byte that arrives on its other end.

namespace h8::serial {
namespace {

struct PathCase {
    const char* name;
    // An empty path means that the name is refused.
    const wchar_t* path;
};

class WindowsDevicePathTest : public ::testing::TestWithParam<PathCase> {};

// The device prefix is what lets Windows open ports above COM9, so com12 becomes \\.\COM12, in
// capitals. A name that already has the prefix is not given a second one. COM0, a trailing colon
// and anything with a directory or drive yield no path, which keeps files and other devices from
// being opened as a port.
TEST_P(WindowsDevicePathTest, OnlyComPortsAreOpened) {
    EXPECT_EQ(WindowsDevicePath(GetParam().name), std::wstring(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsDevicePathTest,
    ::testing::Values(PathCase{"COM1", L"\\\\.\\COM1"}, PathCase{"com12", L"\\\\.\\COM12"},
                      PathCase{"\\\\.\\COM3", L"\\\\.\\COM3"}, PathCase{"COM0", L""},
                      PathCase{"COM", L""}, PathCase{"COMX", L""}, PathCase{"COM1:", L""},
                      PathCase{"LPT1", L""}, PathCase{"..\\COM1", L""},
                      PathCase{"C:\\Mon0.ini", L""}),
    [](const auto& info) { return h8::test::NumberedCaseName(info.index, {info.param.name}); });

class WinSerialDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* port = std::getenv("H8_TEST_COM_PORT");
        // The null test comes first, since getenv returns null for an unset variable. An empty
        // value is treated the same way.
        if (port == nullptr || *port == '\0') {
            GTEST_SKIP() << "H8_TEST_COM_PORT names no port mapped to a pseudo-terminal";
        }
        port_ = port;
    }

    // Reads until `count` bytes came or two seconds passed; the queue count
    // says when they are there.
    std::vector<std::uint8_t> ReadBack(WinSerialDevice& ports, std::int32_t handle,
                                       std::int32_t count) {
        // If the deadline passes first, the read below is still made and returns what came within
        // the port's own time-outs.
        const ULONGLONG end = ::GetTickCount64() + 2000;
        std::int32_t waiting = 0;
        while (::GetTickCount64() < end) {
            if (!ports.BytesWaiting(handle, waiting)) return {};
            if (waiting >= count) break;
            ::Sleep(10);
        }
        // The length of the buffer is the number of bytes asked for, so it is sized first and cut
        // to what was received afterwards. A failed call gives an empty vector, which the caller's
        // comparison then reports.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        std::int32_t got = 0;
        if (!ports.Read(handle, bytes, got)) return {};
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

    std::string port_;
};

TEST_F(WinSerialDeviceTest, OpenConfigureWriteAndReadTheEcho) {
    WinSerialDevice ports;
    const std::int32_t h = ports.Open(port_);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(ports.SetQueueSizes(h, 12000, 1200));

    LineSettings line;
    // Starts from the driver's present settings, so fields this test does not name keep valid
    // values.
    ASSERT_TRUE(ports.GetLineSettings(h, line));
    line.baudRate = 9600;
    line.dataBits = 8;
    line.parity = 0;
    line.stopBits = kOneStopBit;
    line.xonXoffOut = line.xonXoffIn = true;
    line.xonChar = 0x11;
    line.xoffChar = 0x13;
    ASSERT_TRUE(ports.SetLineSettings(h, line));
    // A fresh struct, so the values checked come from the device and not from the request.
    LineSettings back;
    ASSERT_TRUE(ports.GetLineSettings(h, back));
    EXPECT_EQ(back.baudRate, 9600);
    EXPECT_EQ(back.dataBits, 8);
    EXPECT_TRUE(back.xonXoffOut);
    EXPECT_TRUE(back.xonXoffIn);

    // With these values a one-byte read on an idle line should end after about 1 * 1 + 100 = 101
    // ms; the 1500 ms checked further down leaves room for a slow machine.
    Timeouts t;
    t.readIntervalMs = 100;
    t.readPerByteMs = 1;
    t.readBaseMs = 100;
    t.writePerByteMs = 1;
    t.writeBaseMs = 100;
    ASSERT_TRUE(ports.SetTimeouts(h, t));

    // Sixteen bytes as the parameter frame carries them (no XON/XOFF codes).
    const std::vector<std::uint8_t> frame = {0x02, 0x00, 0xC8, 0x01, 0x2C, 0x00, 0x64, 0x00,
                                             0x0A, 0xFF, 0x80, 0x7F, 0x20, 0x0D, 0x0A, 0x03};
    std::int32_t written = 0;
    ASSERT_TRUE(ports.Write(h, frame, written));
    EXPECT_EQ(written, 16);
    EXPECT_EQ(ReadBack(ports, h, 16), frame);

    // Nothing waits now: the read returns empty within its total time-out.
    std::int32_t waiting = -1;
    ASSERT_TRUE(ports.BytesWaiting(h, waiting));
    EXPECT_EQ(waiting, 0);
    std::uint8_t byte = 0;
    // Begins at -1 so that the 0 expected below has to be written by the call.
    std::int32_t got = -1;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(ports.Read(h, std::span(&byte, 1), got));
    EXPECT_EQ(got, 0);
    EXPECT_LT(::GetTickCount64() - start, 1500u);

    EXPECT_TRUE(ports.Close(h));
}

// The watch wakes the event loop when the echo arrives, keeps reporting
// while bytes stay unread, and reports nothing once they are read.
TEST_F(WinSerialDeviceTest, TheWatchReportsArrivingBytesUntilTheyAreRead) {
    WinSerialDevice ports;
    const std::int32_t h = ports.Open(port_);
    ASSERT_GT(h, 0);
    Timeouts t;
    t.readIntervalMs = 100;
    t.readBaseMs = 100;
    t.writeBaseMs = 100;
    ASSERT_TRUE(ports.SetTimeouts(h, t));

    int arrived = 0;
    bool lost = false;
    auto watch = ports.Watch(h, {[&] { ++arrived; }, [&] { lost = true; }});
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->IsEnabled());

    // Processes events until the condition holds or the time is up. It does not say which of the
    // two happened, so callers check the result themselves; a condition that is always false makes
    // it a plain waiting period.
    auto runLoop = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ::Sleep(1);
        }
    };
    runLoop(300, [] { return false; });
    EXPECT_EQ(arrived, 0) << "nothing was sent yet";

    const std::vector<std::uint8_t> bytes = {0x41, 0x42, 0x43};
    std::int32_t written = 0;
    ASSERT_TRUE(ports.Write(h, bytes, written));
    // Nothing is read in the callback, so one write has to produce at least two reports.
    runLoop(3000, [&] { return arrived >= 2; });
    EXPECT_GE(arrived, 2) << "unread bytes are reported again";

    std::vector<std::uint8_t> in(3);
    std::int32_t got = 0;
    ASSERT_TRUE(ports.Read(h, in, got));
    EXPECT_EQ(got, 3);
    // A report already under way when the bytes were read may still be delivered, so the count
    // settles for 200 ms before it is taken as the reference.
    runLoop(200, [] { return false; });
    const int afterRead = arrived;
    runLoop(300, [] { return false; });
    EXPECT_EQ(arrived, afterRead) << "nothing waits any more";

    // Disabled, nothing is reported; the bytes stay queued for later.
    watch->SetEnabled(false);
    ASSERT_TRUE(ports.Write(h, bytes, written));
    runLoop(500, [] { return false; });
    EXPECT_EQ(arrived, afterRead);
    std::int32_t waiting = 0;
    ASSERT_TRUE(ports.BytesWaiting(h, waiting));
    EXPECT_EQ(waiting, 3);
    // Enabling has to report bytes that arrived while the watch was off, otherwise they would sit
    // unread until the next one came.
    watch->SetEnabled(true);
    runLoop(2000, [&] { return arrived > afterRead; });
    EXPECT_GT(arrived, afterRead);
    EXPECT_FALSE(lost);

    // Closing silences the watch for good.
    EXPECT_TRUE(ports.Close(h));
    // The watch object outlives the handle here and has to turn itself off when the port closes.
    EXPECT_FALSE(watch->IsEnabled());
}

TEST_F(WinSerialDeviceTest, AClosedHandleFailsEveryOperation) {
    WinSerialDevice ports;
    const std::int32_t h = ports.Open(port_);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(ports.Close(h));

    LineSettings line;
    std::int32_t n = 0;
    // The buffer is valid and holds one byte, so the read and write can only fail because of the
    // handle.
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(ports.SetQueueSizes(h, 12000, 1200));
    EXPECT_FALSE(ports.GetLineSettings(h, line));
    EXPECT_FALSE(ports.SetLineSettings(h, line));
    EXPECT_FALSE(ports.SetTimeouts(h, Timeouts{}));
    EXPECT_FALSE(ports.BytesWaiting(h, n));
    EXPECT_FALSE(ports.Read(h, std::span(&byte, 1), n));
    EXPECT_FALSE(ports.Write(h, std::span<const std::uint8_t>(&byte, 1), n));
    EXPECT_EQ(ports.Watch(h, {}), nullptr);
    EXPECT_FALSE(ports.Close(h));

    // The number is not handed out again for the next port.
    const std::int32_t again = ports.Open(port_);
    ASSERT_GT(again, 0);
    // Anyone still holding the old number therefore cannot reach the newly opened port by mistake.
    EXPECT_NE(again, h);
    EXPECT_TRUE(ports.Close(again));
}

TEST_F(WinSerialDeviceTest, SettingsTheDeviceCannotHoldAreRefused) {
    WinSerialDevice ports;
    const std::int32_t h = ports.Open(port_);
    ASSERT_GT(h, 0);
    LineSettings line;
    ASSERT_TRUE(ports.GetLineSettings(h, line));
    using Change = void (*)(LineSettings&);
    // The list type is spelled out because each lambda has a type of its own; without captures
    // they all convert to the function pointer.
    for (Change bad : std::initializer_list<Change>{
             [](LineSettings& s) { s.baudRate = 0; },
             [](LineSettings& s) { s.baudRate = 1LL << 33; }, [](LineSettings& s) { s.parity = 5; },
             [](LineSettings& s) { s.stopBits = 3; }, [](LineSettings& s) { s.xonChar = 256; }}) {
        // Each change is made to a new copy of accepted settings, so exactly one field is wrong at
        // a time. 1LL << 33 is 8589934592, which does not fit 32 bits, and 256 does not fit the
        // single byte of a flow control character.
        LineSettings s = line;
        bad(s);
        EXPECT_FALSE(ports.SetLineSettings(h, s));
    }
    EXPECT_TRUE(ports.Close(h));
}

}  // namespace
}  // namespace h8::serial
