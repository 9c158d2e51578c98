/*
 * Checks how the serial ports present on a machine get COM numbers and how those numbers are kept
 * in the [PORTS] section of the settings file. The numbering itself is tested as a plain function
 * from ports and keys to numbers. The map tests put the same rules over a real file and a port
 * list that can change between calls, as when an adapter is replugged. Listing only proposes a
 * number; opening the port by that number writes the key, and later listings then take the number
 * from the key.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "serial/ComPorts.h"
#include "serial/PlatformSerialDevice.h"
#include "serial/PortNumbers.h"
#include "settings/IniFile.h"
#include "support/Pty.h"

namespace h8::serial {
namespace {

// The order of these two links matters: "usb-1a86" sorts before "usb-FTDI", so the second link
// gets the lower number when both adapters are new.
const std::string kFtdiLink = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
const std::string kCh340Link = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";

struct NumberCase {
    const char* name;
    std::vector<PresentPort> present;
    // Keyed by COM number. The first path of an entry is the one written in the file, the second
    // is the device it leads to; a port matches by either.
    PortsKeys keys;
    std::vector<int> numbers;  // per port, in the order present
    // True where the number was newly picked from the free ones, false where it came from a key or
    // from the default of a built-in port, or where there is none.
    std::vector<bool> assigned;
};
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberPortsTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberPortsTest, NumbersEveryPortAsWindowsWould) {
    const NumberCase& c = GetParam();
    const std::vector<NumberedPort> got = NumberPorts(c.present, c.keys);
    // Fatal, because the loop below indexes the expected lists by the result's positions.
    ASSERT_EQ(got.size(), c.present.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].port.devicePath, c.present[k].devicePath) << "order kept";
        EXPECT_EQ(got[k].comNumber, c.numbers[k]) << got[k].port.devicePath;
        EXPECT_EQ(got[k].assigned, c.assigned[k]) << got[k].port.devicePath;
    }
}

// Keys are honoured first, then the defaults of built-in ports whose number no key holds, and what
// is left takes the lowest free numbers in sorted order. In the remapped case the key gives COM1
// to ttyUSB0, so ttyS0 loses its default and gets 2, marked as assigned. Sorting compares the
// digits in a path as numbers, so ttyUSB2 comes before ttyUSB10.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberPortsTest,
    ::testing::Values(
        NumberCase{"nothing_present", {}, {}, {}, {}},
        NumberCase{"built_in_ports_keep_their_default_numbers",
                   {{"/dev/ttyS1", "", ""}, {"/dev/ttyS0", "", ""}},
                   {},
                   {2, 1},
                   {false, false}},
        NumberCase{"an_adapter_with_a_by_id_link_takes_the_lowest_free_number",
                   {{"/dev/ttyS0", "", ""}, {"/dev/ttyUSB0", kFtdiLink, "FT232R USB UART"}},
                   {},
                   {1, 2},
                   {false, true}},
        NumberCase{"an_adapter_without_a_by_id_link", {{"/dev/ttyACM0", "", ""}}, {}, {1}, {true}},
        // Sorted by the name kept in the file, whatever order the machine lists them in.
        NumberCase{"two_adapters_in_a_stable_order",
                   {{"/dev/ttyUSB1", kFtdiLink, ""}, {"/dev/ttyUSB0", kCh340Link, ""}},
                   {},
                   {2, 1},
                   {true, true}},
        NumberCase{"device_paths_compare_their_numbers",
                   {{"/dev/ttyUSB10", "", ""}, {"/dev/ttyUSB2", "", ""}},
                   {},
                   {2, 1},
                   {true, true}},
        // The key keeps COM1 for its adapter while it is unplugged.
        NumberCase{"a_key_to_a_missing_device_keeps_its_number",
                   {{"/dev/ttyUSB0", kCh340Link, ""}},
                   {{1, {kFtdiLink, kFtdiLink}}},
                   {2},
                   {true}},
        NumberCase{"a_key_names_the_adapter_by_its_link",
                   {{"/dev/ttyUSB3", kFtdiLink, ""}, {"/dev/ttyUSB0", "", ""}},
                   {{4, {kFtdiLink, "/dev/ttyUSB3"}}},
                   {4, 1},
                   {false, true}},
        NumberCase{"a_key_names_the_adapter_by_a_link_it_leads_through",
                   {{"/dev/ttyUSB0", "", ""}},
                   {{7, {"/home/lab/h8-adapter", "/dev/ttyUSB0"}}},
                   {7},
                   {false}},
        NumberCase{"the_lowest_of_two_keys_wins",
                   {{"/dev/ttyUSB0", "", ""}},
                   {{7, {"/dev/ttyUSB0", "/dev/ttyUSB0"}}, {4, {"/dev/ttyUSB0", "/dev/ttyUSB0"}}},
                   {4},
                   {false}},
        // A key moved the default away: /dev/ttyS0 is then a port like an adapter.
        NumberCase{"a_remapped_default_is_numbered_anew",
                   {{"/dev/ttyS0", "", ""}, {"/dev/ttyUSB0", "", "CP2102"}},
                   {{1, {"/dev/ttyUSB0", "/dev/ttyUSB0"}}},
                   {2, 1},
                   {true, false}},
        // An empty key names nothing and still holds its number.
        NumberCase{"an_empty_key_holds_its_number",
                   {{"/dev/ttyUSB0", "", ""}},
                   {{1, {"", ""}}},
                   {2},
                   {true}},
        NumberCase{"com29_is_known_but_never_given", {{"/dev/ttyS28", "", ""}}, {}, {29}, {false}},
        NumberCase{"the_same_device_listed_twice_gets_one_number",
                   {{"/dev/ttyUSB0", kFtdiLink, ""}, {"/dev/ttyUSB0", kFtdiLink, ""}},
                   {},
                   {1, 1},
                   {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// New numbers stop at 28, although COM29 is still recognised for its own default device. With 1 to
// 26 held, two of the three adapters get 27 and 28.
TEST(NumberPortsTest, NumbersRunOutAtTheLastOneTheDialogOffers) {
    std::vector<PresentPort> present;
    PortsKeys keys;
    // COM1 to COM26 held by keys to absent adapters, three new ones.
    for (int n = 1; n <= 26; ++n) keys[n] = {"/dev/gone" + std::to_string(n), ""};
    for (int k = 0; k < 3; ++k) present.push_back({"/dev/ttyUSB" + std::to_string(k), "", ""});
    const auto got = NumberPorts(present, keys);
    EXPECT_EQ(got[0].comNumber, 27);
    EXPECT_EQ(got[1].comNumber, 28);
    // 0 means that no number was left. The port stays in the list all the same, so positions still
    // match the input.
    EXPECT_EQ(got[2].comNumber, 0);
    EXPECT_FALSE(got[2].assigned);
}

// Case does not matter and the long prefix is optional, but digits must follow "com" and end the
// name. Anything else gives 0, which is no COM number, and so does a number as long as 123456.
TEST(ComNumberTest, PortNamesAndOthers) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"com1", 1}, {"COM9", 9}, {"\\\\.\\com10", 10}, {"\\\\.\\COM29", 29},
        {"Com3", 3}, {"com", 0},  {"com0", 0},          {"com1x", 0},
        {"lpt1", 0}, {"", 0},     {"com123456", 0},     {"/dev/ttyS0", 0}};
    for (const auto& [name, n] : cases) EXPECT_EQ(ComNumber(name), n) << name;
}

// The port opener over a settings file in a fresh folder and a fake port list.
class ComPortMapTest : public ::testing::Test {
  protected:
    // The lambda reads the fixture's list at the time of the call, so a test can replug ports by
    // assigning to it while the same map stays in use.
    ComPortMap Map() {
        return ComPortMap(ini, [this] { return present; });
    }
    std::string Ini() { return h8::test::ReadFileBytes(dir.File("Mon0.ini")); }

    // Declared before the settings file, whose initialiser asks this folder for a path; members
    // are initialised in the order of their declaration.
    h8::test::TempDir dir;
    settings::IniFile ini{dir.File("Mon0.ini")};
    std::vector<PresentPort> present;
};

TEST_F(ComPortMapTest, AnAssignedNumberIsWrittenByItsLinkWhenFirstOpened) {
    present = {{"/dev/ttyS0", "", ""}, {"/dev/ttyUSB0", kFtdiLink, "FT232R USB UART"}};
    const ComPortMap map = Map();
    EXPECT_EQ(map.DeviceForOpen("com1"), "/dev/ttyS0");
    EXPECT_EQ(Ini(), "") << "a default number is not written";

    // The by-id link is returned and written in place of /dev/ttyUSB0, since the kernel may give
    // the adapter another ttyUSB number next time.
    EXPECT_EQ(map.DeviceForOpen("com2"), kFtdiLink);
    EXPECT_EQ(ini.GetIniString("PORTS", "COM2"), kFtdiLink);

    // Replugged as ttyUSB3 beside a new adapter on ttyUSB0: COM2 stays its number.
    present = {
        {"/dev/ttyUSB0", kCh340Link, ""}, {"/dev/ttyUSB3", kFtdiLink, ""}, {"/dev/ttyS0", "", ""}};
    const auto ports = map.Ports();
    EXPECT_EQ(ports[1].comNumber, 2);
    EXPECT_FALSE(ports[1].assigned);
    // 1 is the default of ttyS0 and 2 is held by the key, so the new adapter gets 3, although it
    // now has the device path that COM2 had before.
    EXPECT_EQ(ports[0].comNumber, 3);
    EXPECT_EQ(map.DeviceForOpen("\\\\.\\com3"), kCh340Link);
    EXPECT_EQ(Ini(), "[PORTS]\r\nCOM2=" + kFtdiLink + "\r\nCOM3=" + kCh340Link + "\r\n");
}

TEST_F(ComPortMapTest, AnAdapterWithoutLinkIsWrittenByItsDevicePath) {
    present = {{"/dev/ttyACM0", "", "CDC ACM"}};
    EXPECT_EQ(Map().DeviceForOpen("COM1"), "/dev/ttyACM0");
    EXPECT_EQ(Ini(), "[PORTS]\r\nCOM1=/dev/ttyACM0\r\n");
}

TEST_F(ComPortMapTest, ExistingKeysAreNeverChanged) {
    // The odd spelling is deliberate: a lower-case key, blanks around the equals sign and at the
    // line's end, and an empty value. Comparing the raw bytes later shows that none of it was
    // tidied up.
    const std::string before =
        "[COM]\r\nCOMPORT=2\r\n[PORTS]\r\nCOM1=/dev/serial/by-id/usb-gone\r\ncom5 = "
        "/dev/serial0 \r\nCOM6=\r\n";
    h8::test::WriteFileBytes(dir.File("Mon0.ini"), before);
    present = {{"/dev/ttyUSB0", kFtdiLink, ""}, {"/dev/ttyS5", "", ""}};
    const ComPortMap map = Map();
    // A number without a key falls back to its ttyS device even when that port is not present, as
    // for com4 and com29. Since nothing was picked for these numbers, no key is written.
    const std::vector<std::pair<std::string, std::string>> opens = {
        {"com1", "/dev/serial/by-id/usb-gone"},  // its adapter is not plugged in
        {"com5", "/dev/serial0"},
        {"com6", ""},  // an empty key opens nothing
        {"com4", "/dev/ttyS3"},
        {"com29", "/dev/ttyS28"},
        {"lpt1", ""}};
    for (const auto& [name, path] : opens) EXPECT_EQ(map.DeviceForOpen(name), path) << name;
    EXPECT_EQ(Ini(), before) << "nothing was assigned to these numbers";

    // ttyS5 is COM6's default device, but COM6's key moved it: it is numbered anew.
    const auto ports = map.Ports();
    // The keys hold 1, 5 and 6, used or not, so the two ports get 2 and 3.
    EXPECT_EQ(ports[0].comNumber, 2);
    EXPECT_EQ(ports[1].comNumber, 3);
    EXPECT_EQ(map.DeviceForOpen("com2"), kFtdiLink);
    // Opening com2 adds its key at the end of the section and leaves the earlier lines as they
    // were. COM3 was only listed, never opened, so it has no key.
    EXPECT_EQ(Ini(),
              "[COM]\r\nCOMPORT=2\r\n[PORTS]\r\nCOM1=/dev/serial/by-id/usb-gone\r\ncom5 = "
              "/dev/serial0 \r\nCOM6=\r\nCOM2=" +
                  kFtdiLink + "\r\n");
}

TEST_F(ComPortMapTest, AKeyThroughALinkNamesTheDeviceItLeadsTo) {
    // A key written by hand as a link of the user's own.
    const std::string link = dir.File("h8-adapter");
    h8::test::WriteFileBytes(dir.File("Mon0.ini"), "[PORTS]\r\nCOM4=" + link + "\r\n");
    // The third argument stands in for following links on disk: it leads the made-up link to the
    // adapter and returns other paths as they are, so no real link has to exist.
    const ComPortMap map(
        ini,
        [] {
            return std::vector<PresentPort>{{"/dev/ttyUSB0", "", ""}};
        },
        [&link](const std::string& path) {
            return path == link ? std::string("/dev/ttyUSB0") : path;
        });
    const auto ports = map.Ports();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].comNumber, 4);
    EXPECT_FALSE(ports[0].assigned);
    // The adapter is known as COM4 through the key, so COM1 is not picked for it and keeps its
    // default device.
    EXPECT_EQ(map.DeviceForOpen("com1"), "/dev/ttyS0");
}

// What follows "/dev/pts/" must be digits to the end, and at least one: "3x", "ptmx" and an empty
// rest fail.
TEST(NumberedPseudoTerminalTest, OnlyAPseudoTerminalByItsNumber) {
    const std::pair<const char*, bool> cases[] = {
        {"/dev/pts/3", true},
        {"/dev/pts/12", true},
        {"/dev/pts/", false},
        {"/dev/pts/ptmx", false},
        {"/dev/pts/3x", false},
        {"/dev/ttyUSB0", false},
        {"/tmp/ttyH8sim", false},
        {"/dev/ptsx/3", false},
        {"", false},
        {"/dev/serial/by-id/usb-FTDI-if00-port0", false},
    };
    for (const auto& [name, numbered] : cases) {
        EXPECT_EQ(NumberedPseudoTerminal(name), numbered) << name;
    }
}

}  // namespace
}  // namespace h8::serial
