/*
 * Checks the text that FormatWindowsPortList makes from two sources of port names, the friendly
 * names and the entries of the device map. Each table row gives both inputs and the whole expected
 * text, and one parameterized test compares them. The inputs are plain lists, so no port has to
 * exist on the machine.
 */
#include <gtest/gtest.h>

#include "serial/ComPorts.h"

namespace h8::serial {
namespace {

struct WindowsListCase {
    const char* name;
    std::vector<QString> friendlyNames;
    std::vector<SerialDeviceEntry> deviceMap;
    QString expected;
};

class WindowsPortListTest : public ::testing::TestWithParam<WindowsListCase> {};

// Lines are joined with \r\n and none follows the last. A map entry shows the last part of its
// device path and then the port, so \Device\Serial1 with COM2 gives "Serial1 (COM2)". Without a
// device name the port stands in for it, as in "COM4 (COM4)", and an entry without a port is
// dropped.
TEST_P(WindowsPortListTest, FriendlyNamesFirstThenUnnamedPortsOfTheDeviceMap) {
    const WindowsListCase& c = GetParam();
    EXPECT_EQ(FormatWindowsPortList(c.friendlyNames, c.deviceMap), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsPortListTest,
    ::testing::Values(
        WindowsListCase{"None", {}, {}, QString()},
        WindowsListCase{
            "FriendlyNamesInTheirOrder",
            {QStringLiteral("USB Serial Port (COM7)"), QStringLiteral("通信ポート (COM1)")},
            {},
            QStringLiteral("USB Serial Port (COM7)\r\n通信ポート (COM1)")},
        WindowsListCase{
            "PrinterPortsAreLeftOut",
            {QStringLiteral("ECP プリンター ポート (LPT1)"), QStringLiteral("通信ポート (COM1)")},
            {},
            QStringLiteral("通信ポート (COM1)")},
        WindowsListCase{"DeviceMapFillsInWhatNoFriendlyNameMentions",
                        {QStringLiteral("通信ポート (COM1)")},
                        {{QStringLiteral("\\Device\\Serial0"), QStringLiteral("COM1")},
                         {QStringLiteral("\\Device\\Serial1"), QStringLiteral("COM2")}},
                        QStringLiteral("通信ポート (COM1)\r\nSerial1 (COM2)")},
        // COM1 in a friendly name must not hide COM10 of the map.
        WindowsListCase{"APortNumberIsMatchedWhole",
                        {QStringLiteral("通信ポート (COM1)")},
                        {{QStringLiteral("\\Device\\VCP0"), QStringLiteral("COM10")}},
                        QStringLiteral("通信ポート (COM1)\r\nVCP0 (COM10)")},
        WindowsListCase{
            "MapEntriesWithoutAPortOrDeviceName",
            {},
            {{QStringLiteral("\\Device\\Serial0"), QString()}, {QString(), QStringLiteral("COM4")}},
            QStringLiteral("COM4 (COM4)")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace h8::serial
