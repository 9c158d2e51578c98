#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace h8::settings {
class IniFile;
}

namespace h8::dialogs {

// One serial port the machine reports.
struct PortInfo {
    QString description;  // may be empty
    QString devicePath;   // "/dev/ttyUSB0"
};

// The device COM n (1 .. kComNumbers) is opened as; empty when none.
using ComDevice = std::function<std::string(int comNumber)>;
inline constexpr int kComNumbers = 29;

// One line per port, "description (COMn: device)", or "description (device)"
// when no COM number reaches it; a port without a description is named by
// its device file.  Lines are joined with CR LF, nothing after the last.
QString FormatPortList(const std::vector<PortInfo>& ports, const ComDevice& comDevice);

// The devices the port opener reaches: the section "PORTS" of the settings
// file (COM3=/dev/ttyUSB0), else /dev/ttyS(n-1).
ComDevice IniComDevices(const settings::IniFile& ini);

// The serial ports present, as the dialog's text box shows them; empty when
// there are none.
QString ListSerialPorts(const settings::IniFile& ini);

}  // namespace h8::dialogs
