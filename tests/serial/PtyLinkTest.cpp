/*
 * Drives the way from settings to an open port to sent bytes over a real kernel terminal, and
 * checks the result from the far end. A test fills the shared settings and opens com1, which the
 * device resolves to the slave; it then looks at the received bytes, the line flags or the speed
 * through the master. The parameter tables hold lines the device has to take and lines it has to
 * refuse. The scripted prompt records what it is asked, so an empty record proves that nothing was
 * shown to the operator.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <span>
#include <vector>

#include "serial/CommLink.h"
#include "serial/PosixSerialDevice.h"
#include "session/PortOpener.h"
#include "session/Transmitter.h"
#include "settings/IniFile.h"
#include "support/CaseName.h"
#include "support/Fakes.h"
#include "support/Pty.h"
#include "support/PtySpeed.h"

namespace h8::test {
namespace {

// Consecutive values make a lost or swapped byte show in a comparison. The cast wraps past 0xFF:
// Bytes(3, 0xFE) gives 0xFE, 0xFF, 0x00.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

// The link on a real pseudo-terminal, with the real clock: the test plays
// the controller on the master side, com1 is the slave.
class PtyLinkTest : public ::testing::Test {
  protected:
    PtyLinkTest()
        : ini(dir.File("Mon0.ini")),
          ports([this](const std::string& name) {
              return name == "com1" ? pty.SlaveName() : std::string();
          }),
          link(ports, nullptr),
          opener(link, ini, prompt),
          transmitter(link, opener, prompt) {}

    // Every outcome other than Opened becomes false, so callers cannot tell a refusal from another
    // failure.
    bool OpenCommPort() {
        return opener.OpenCommPort(settings, {}) == session::OpenOutcome::Opened;
    }

    void Open() {
        settings = serial::LoadCommSettings(ini);
        ASSERT_TRUE(OpenCommPort());
    }

    // A failed query is recorded and the zeroed struct returned, because ASSERT macros cannot be
    // used in a function that returns a value.
    termios LineOfPty() const {
        termios t{};
        // The master answers for the slave's settings.
        EXPECT_EQ(::tcgetattr(pty.MasterFd(), &t), 0);
        return t;
    }

    // Members are built in this order and destroyed in reverse. The directory has to exist before
    // the ini file inside it, and the device, prompt and link before the opener and transmitter
    // that are handed them.
    PtyPair pty;
    TempDir dir;
    settings::IniFile ini;
    serial::PosixSerialDevice ports;
    FakePrompt prompt;
    serial::CommLink link;
    session::PortOpener opener;
    session::Transmitter transmitter;
    serial::CommSettings settings{};
};

TEST_F(PtyLinkTest, SentBlockReachesTheController) {
    Open();
    const std::vector<std::uint8_t> block = Bytes(16, 0x40);
    transmitter.SendBytes(std::span(block.data(), 16));
    EXPECT_EQ(pty.Receive(1000, 16), block);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(PtyLinkTest, SendToAControllerThatHungUpAsks) {
    Open();
    pty.HangUp();
    // The answer has to be scripted before the send, which asks while it runs. Ignore ends the
    // matter after one question and leaves transmission inhibited.
    prompt.answers = {platform::Answer::Ignore};
    const std::vector<std::uint8_t> block = Bytes(16, 0x40);
    transmitter.SendBytes(std::span(block.data(), 16));
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_TRUE(transmitter.TxInhibit());
}

struct LineCase {
    const char* what;
    serial::CommSettings settings;
    std::int64_t speed;
    // Compared with the whole masked value, so a flag not listed has to be clear. Mark is PARODD
    // with CMSPAR, space is CMSPAR alone, and even and no parity both give 0.
    tcflag_t cflagSet;  // of PARODD, CMSPAR, CSTOPB
    tcflag_t iflagSet;  // of IXON, IXOFF
};

class PtyLineTest : public PtyLinkTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PtyLineTest, OpenSetsTheLineOfTheDevice) {
    const LineCase& c = GetParam();
    settings = serial::LoadCommSettings(ini);
    settings = c.settings;
    ASSERT_TRUE(OpenCommPort()) << c.what;

    const termios t = LineOfPty();
    EXPECT_EQ(LineSpeedOf(pty.MasterFd()), c.speed) << c.what;
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), c.cflagSet) << c.what;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflagSet) << c.what;
    if (c.iflagSet != 0) {
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    }
    // A pseudo-terminal always carries 8 bits without parity.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Binary line: no line editing, echo or output processing.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP), 0u);
    EXPECT_TRUE(prompt.shown.empty());
}

// Baud and size are indexes. Data bits are size + 7, so 1 means 8 bits and 0 means 7. The speeds
// expected for 3, -1 and 12 fit 600 times two to the index: 4800, 300 and 2457600. Indexes 7, 8
// and 9 stand outside that rule with 56000, 57600 and 115200.
serial::CommSettings Line(std::int16_t baud, std::int16_t size, std::int16_t stop,
                          std::int16_t parity, std::int16_t xflow) {
    return serial::CommSettings{0, baud, size, stop, parity, xflow, 0, 1};
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PtyLineTest,
    ::testing::Values(LineCase{"defaults: 4800 even 8N1", Line(3, 1, 0, 2, 0), 4800, 0, 0},
                      LineCase{"115200 odd, two stop bits, XON/XOFF", Line(9, 1, 1, 1, 1), 115200,
                               PARODD | CSTOPB, IXON | IXOFF},
                      LineCase{"56000 mark", Line(7, 1, 0, 3, 0), 56000, PARODD | CMSPAR, 0},
                      LineCase{"57600 space, 7 bits", Line(8, 0, 0, 4, 0), 57600, CMSPAR, 0},
                      LineCase{"300 from index -1", Line(-1, 1, 0, 0, 0), 300, 0, 0},
                      LineCase{"12 follows the rule", Line(12, 1, 0, 0, 0), 2457600, 0, 0}),
    h8::test::ByWhat());

// By the doubling rule index 10 would give 614400; instead the speed already on the line has to
// survive the open. 2400 is set again for each index, so the second pass does not depend on what
// the first one left.
TEST_F(PtyLinkTest, SpeedIndex10And11KeepThePresentSpeed) {
    for (const std::int16_t index : {std::int16_t{10}, std::int16_t{11}}) {
        termios t = LineOfPty();
        cfsetispeed(&t, B2400);
        cfsetospeed(&t, B2400);
        ASSERT_EQ(::tcsetattr(pty.MasterFd(), TCSANOW, &t), 0);

        settings = serial::LoadCommSettings(ini);
        settings.baudRate = index;
        ASSERT_TRUE(OpenCommPort());
        EXPECT_EQ(LineSpeedOf(pty.MasterFd()), 2400) << index;
        opener.CloseCommPort();
    }
}

struct RefusedCase {
    const char* what;
    serial::CommSettings settings;
};

class PtyRefusedTest : public PtyLinkTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PtyRefusedTest, RefusedSettingsCloseThePortWithoutAMessage) {
    // Taken before the attempt, so that the comparison after it shows the refused settings left
    // the speed alone.
    const std::int64_t speedBefore = LineSpeedOf(pty.MasterFd());
    settings = serial::LoadCommSettings(ini);
    settings = GetParam().settings;

    EXPECT_FALSE(OpenCommPort()) << GetParam().what;

    EXPECT_FALSE(link.PortOpen());
    EXPECT_TRUE(prompt.shown.empty());
    // The handle that was closed stays on record, and names nothing now.
    EXPECT_EQ(ini.GetIniString("COM", "hCommDev"), std::to_string(link.hCommDev()));
    std::int32_t waiting = 0;
    EXPECT_FALSE(ports.BytesWaiting(link.hCommDev(), waiting));
    EXPECT_EQ(LineSpeedOf(pty.MasterFd()), speedBefore);

    // The device is free again for settings it takes.
    settings = Line(4, 1, 0, 0, 0);
    EXPECT_TRUE(OpenCommPort());
}

// Index 22 gives 600 * 2^22 = 2516582400, above the signed 32-bit maximum of 2147483647, and -11
// gives about 0.29. Parity 258 cut to a byte would be 2, an accepted value, so the range has to be
// judged before narrowing.
INSTANTIATE_TEST_SUITE_P(
    Settings, PtyRefusedTest,
    ::testing::Values(RefusedCase{"9 data bits", Line(3, 2, 0, 0, 0)},
                      RefusedCase{"4 data bits", Line(3, -3, 0, 0, 0)},
                      RefusedCase{"parity 7", Line(3, 1, 0, 7, 0)},
                      RefusedCase{"parity -1", Line(3, 1, 0, -1, 0)},
                      RefusedCase{"parity outside a byte", Line(3, 1, 0, 258, 0)},
                      RefusedCase{"data size outside a byte", Line(3, 300, 0, 0, 0)},
                      RefusedCase{"speed past 32 bits", Line(22, 1, 0, 0, 0)},
                      RefusedCase{"speed far past 32 bits", Line(32767, 1, 0, 0, 0)},
                      RefusedCase{"speed rounding to 0", Line(-11, 1, 0, 0, 0)},
                      RefusedCase{"5 data bits with two stop bits", Line(3, -2, 1, 0, 0)}),
    h8::test::ByWhat());

}  // namespace
}  // namespace h8::test
