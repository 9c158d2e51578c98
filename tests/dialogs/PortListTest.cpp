/*
 * Checks the text that lists serial ports for the operator: one line per port with a label, the
 * device path and, where one leads to it, the COM number. The table-driven cases pass hand-made
 * ports and a number-to-device function from Mapping to FormatPortList, so they need no hardware.
 * The later tests build that function from a settings file instead, and the last one compares the
 * listing with the ports Qt finds on the machine.
 */
#include <gtest/gtest.h>

#include <QSerialPortInfo>
#include <map>

#include "dialogs/PortList.h"
#include "settings/IniFile.h"
#include "support/Pty.h"

namespace h8::dialogs {
namespace {

// COM n is /dev/ttyS(n-1) unless `overrides` names another device.
ComDevice Mapping(std::map<int, std::string> overrides) {
    // The map is captured by value because the returned function outlives the parameter.
    return [overrides](int n) {
        const auto it = overrides.find(n);
        return it != overrides.end() ? it->second : "/dev/ttyS" + std::to_string(n - 1);
    };
}

struct FormatCase {
    const char* name;
    std::vector<PortInfo> ports;
    std::map<int, std::string> overrides;
    // CR LF stands between lines only, so the last line has none after it.
    QString expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatPortListTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatPortListTest, OneLinePerPortJoinedByCrLf) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatPortList(c.ports, Mapping(c.overrides)), c.expected);
}

// A description that is empty or only blanks gives way to the last part of the path. The number is
// found by searching from device back to COM number: /dev/ttyS28 is COM29, but /dev/ttyS29 would
// need COM30 and gets none.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPortListTest,
    ::testing::Values(
        FormatCase{"none", {}, {}, ""},
        FormatCase{"two_ports",
                   {{"USB-Serial Controller", "/dev/ttyUSB0"}, {"16550A UART", "/dev/ttyS0"}},
                   {{3, "/dev/ttyUSB0"}},
                   "USB-Serial Controller (COM3: /dev/ttyUSB0)\r\n16550A UART (COM1: /dev/ttyS0)"},
        FormatCase{"no_description_takes_the_device_name",
                   {{"", "/dev/ttyS4"}, {"  ", "/dev/ttyS1"}},
                   {},
                   "ttyS4 (COM5: /dev/ttyS4)\r\nttyS1 (COM2: /dev/ttyS1)"},
        FormatCase{"no_com_number_reaches_it",
                   {{"FT232R USB UART", "/dev/ttyUSB1"}, {"", "/dev/ttyS29"}},
                   {},
                   "FT232R USB UART (/dev/ttyUSB1)\r\nttyS29 (/dev/ttyS29)"},
        FormatCase{
            "com29_is_the_last_number", {{"", "/dev/ttyS28"}}, {}, "ttyS28 (COM29: /dev/ttyS28)"},
        FormatCase{"a_remapped_number_no_longer_names_its_default",
                   {{"", "/dev/ttyS0"}, {"CP2102", "/dev/ttyUSB0"}},
                   {{1, "/dev/ttyUSB0"}},
                   "ttyS0 (/dev/ttyS0)\r\nCP2102 (COM1: /dev/ttyUSB0)"},
        FormatCase{"the_lowest_of_two_numbers_wins",
                   {{"CH340", "/dev/ttyUSB0"}},
                   {{7, "/dev/ttyUSB0"}, {4, "/dev/ttyUSB0"}},
                   "CH340 (COM4: /dev/ttyUSB0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortListIniTest, PortsSectionOverridesTheDefaultDevice) {
    h8::test::TempDir dir;
    // Key names match in any case and blanks around the equals sign are ignored, as "com5 = "
    // shows. COM6 has a key without a value, which differs from COM4, which has no key.
    h8::test::WriteFileBytes(dir.File("Mon0.ini"),
                             "[COM]\r\nCOMPORT=2\r\n[PORTS]\r\nCOM3=/dev/ttyUSB0\r\ncom5 = "
                             "/dev/serial0\r\nCOM6=\r\n");
    const settings::IniFile ini(dir.File("Mon0.ini"));
    const ComDevice devices = IniComDevices(ini);
    // COM4 falls back to its default, while the empty key leaves COM6 with an empty path.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "/dev/ttyS0"}, {3, "/dev/ttyUSB0"}, {4, "/dev/ttyS3"}, {5, "/dev/serial0"},
        {6, ""},           {29, "/dev/ttyS28"}};
    for (const auto& [n, path] : expected) EXPECT_EQ(devices(n), path) << "COM" << n;

    // /dev/ttyS5 would be COM6 by default, but the empty key took that number away.
    EXPECT_EQ(
        FormatPortList({{"Prolific USB-to-Serial", "/dev/ttyUSB0"}, {"", "/dev/ttyS5"}}, devices),
        "Prolific USB-to-Serial (COM3: /dev/ttyUSB0)\r\nttyS5 (/dev/ttyS5)");
}

TEST(PortListIniTest, ListsEveryPortTheMachineReports) {
    h8::test::TempDir dir;
    // The file is never created, so the default devices apply.
    const settings::IniFile ini(dir.File("Mon0.ini"));
    const QString text = ListSerialPorts(ini);
    const auto present = QSerialPortInfo::availablePorts();
    // Splitting an empty text would still give one empty line, so a machine without ports is
    // handled before the count is compared.
    if (present.isEmpty()) {
        EXPECT_TRUE(text.isEmpty());
        return;
    }
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Stops the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), present.size()) << text.toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(present[i].systemLocation())) << lines[i].toStdString();
        // The text was split at CR LF, so a line feed found here would be a stray one.
        EXPECT_FALSE(lines[i].contains(QLatin1Char('\n')));
    }
}

}  // namespace
}  // namespace h8::dialogs
