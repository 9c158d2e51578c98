/*
 * Checks how serial ports are turned into the text list the user sees. FormatPortList is tested
 * alone with ready-made numbers; ListSerialPorts is then tested through a ComPortMap, which joins
 * the settings file's keys with a port source passed in as a function. That source is a fixed list
 * in one test and the machine's real ports in another. WithByIdLinks is tested on a small
 * directory tree of links.
 */
#include <gtest/gtest.h>

#include <QSerialPortInfo>
#include <filesystem>

#include "serial/ComPorts.h"
#include "settings/IniFile.h"
#include "support/Pty.h"

namespace h8::serial {
namespace {

struct FormatCase {
    const char* name;
    std::vector<NumberedPort> ports;
    QString expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatPortListTest : public ::testing::TestWithParam<FormatCase> {};

// The rows fix three fallbacks: a description that is empty or just blanks gives way to the last
// part of the device path, number 0 leaves out the COM part, and no ports give an empty text.
// Lines are joined by CR LF with none after the last.
TEST_P(FormatPortListTest, OneLinePerPortJoinedByCrLf) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatPortList(c.ports), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPortListTest,
    ::testing::Values(
        FormatCase{"none", {}, ""},
        FormatCase{"two_ports",
                   {{{"/dev/ttyUSB0", "", "USB-Serial Controller"}, 3, false},
                    {{"/dev/ttyS0", "", "16550A UART"}, 1, false}},
                   "USB-Serial Controller (COM3: /dev/ttyUSB0)\r\n16550A UART (COM1: /dev/ttyS0)"},
        FormatCase{"no_description_takes_the_device_name",
                   {{{"/dev/ttyS4", "", ""}, 5, false}, {{"/dev/ttyS1", "", "  "}, 2, false}},
                   "ttyS4 (COM5: /dev/ttyS4)\r\nttyS1 (COM2: /dev/ttyS1)"},
        FormatCase{
            "an_assigned_number_shows_like_any_other",
            {{{"/dev/ttyACM0", "/dev/serial/by-id/usb-Arduino-if00", "Arduino Uno"}, 2, true}},
            "Arduino Uno (COM2: /dev/ttyACM0)"},
        FormatCase{"no_com_number_reaches_it",
                   {{{"/dev/ttyUSB1", "", "FT232R USB UART"}, 0, false}},
                   "FT232R USB UART (/dev/ttyUSB1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list as the dialog gets it: keys from the file, the rest numbered.
TEST(PortListIniTest, ShowsKeyedDefaultAndAssignedNumbers) {
    h8::test::TempDir dir;
    h8::test::WriteFileBytes(dir.File("Mon0.ini"),
                             "[COM]\r\nCOMPORT=2\r\n[PORTS]\r\nCOM3=/dev/ttyUSB0\r\ncom5 = "
                             "/dev/serial0\r\nCOM6=\r\n");
    const settings::IniFile ini(dir.File("Mon0.ini"));
    // A fixed list in place of SystemSerialPorts makes the result independent of the machine.
    const serial::ComPortMap map(ini, [] {
        return std::vector<PresentPort>{{"/dev/ttyUSB0", "", "Prolific USB-to-Serial"},
                                        {"/dev/ttyS0", "", ""},
                                        {"/dev/ttyACM0", "", "CDC ACM"}};
    });
    // ttyUSB0 takes COM3 from its key, ttyS0 shows as COM1, and ttyACM0 gets COM2, which is still
    // free. COM5 names a device that is not present and COM6 is empty, so neither adds a line. The
    // order is that of the port source, not of the numbers.
    EXPECT_EQ(ListSerialPorts(map),
              "Prolific USB-to-Serial (COM3: /dev/ttyUSB0)\r\nttyS0 (COM1: /dev/ttyS0)\r\n"
              "CDC ACM (COM2: /dev/ttyACM0)");
}

TEST(PortListByIdTest, EachDeviceGetsTheLinkThatLeadsToIt) {
    h8::test::TempDir dir;
    const std::string devices = dir.File("dev");
    const std::string byId = dir.File("by-id");
    // The two folders are siblings, because the links below start with ../dev and are resolved
    // from the folder that contains them.
    std::filesystem::create_directories(devices);
    std::filesystem::create_directories(byId);
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) {
        // Plain files do for devices here, as matching goes by path.
        h8::test::WriteFileBytes(devices + "/" + name, "");
    }
    // udev's relative links, two for one adapter, one to nothing present.
    std::filesystem::create_symlink("../dev/ttyUSB1", byId + "/usb-FTDI_B-if00-port0");
    // Made after the B link, yet A is the one expected below: with two links to one device the
    // first by name wins, whatever the order of creation.
    std::filesystem::create_symlink("../dev/ttyUSB1", byId + "/usb-FTDI_A-if00-port0");
    std::filesystem::create_symlink("../dev/ttyACM0", byId + "/usb-Arduino-if00");
    // create_symlink does not need the target to exist; this link must be passed over without
    // spoiling the others.
    std::filesystem::create_symlink("../dev/ttyUSB9", byId + "/usb-gone-if00-port0");
    h8::test::WriteFileBytes(byId + "/not-a-link", "");
    // A device listed through a link of its own is matched by what it leads to.
    std::filesystem::create_symlink(devices + "/ttyACM0", dir.File("serial0"));

    const auto ports = WithByIdLinks({{devices + "/ttyUSB0", "", "no link"},
                                      {devices + "/ttyUSB1", "", "FTDI"},
                                      {dir.File("serial0"), "", "Arduino"}},
                                     QString::fromStdString(byId));
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].byIdPath, "");
    EXPECT_EQ(ports[1].byIdPath, byId + "/usb-FTDI_A-if00-port0");
    EXPECT_EQ(ports[2].byIdPath, byId + "/usb-Arduino-if00");
    // Following the link serves the match alone; the path shown stays the one the port was listed
    // under.
    EXPECT_EQ(ports[2].devicePath, dir.File("serial0"));
    EXPECT_EQ(ports[1].description, "FTDI");
}

TEST(PortListIniTest, ListsEveryPortTheMachineReports) {
    h8::test::TempDir dir;
    const settings::IniFile ini(dir.File("Mon0.ini"));
    const serial::ComPortMap map(ini, SystemSerialPorts);
    const QString text = ListSerialPorts(map);
    const auto present = QSerialPortInfo::availablePorts();
    // Splitting an empty text yields one empty string, so without this early return the count
    // below would be 1 against 0.
    if (present.isEmpty()) {
        EXPECT_TRUE(text.isEmpty());
        return;
    }
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Stops the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), present.size()) << text.toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(present[i].systemLocation())) << lines[i].toStdString();
        EXPECT_FALSE(lines[i].contains(QLatin1Char('\n')));
    }
}

}  // namespace
}  // namespace h8::serial
