#pragma once

#include <QString>
#include <vector>

#include "serial/PortNumbers.h"

namespace h8::serial {
class ComPortMap;
}

namespace h8::dialogs {

// One line per port, "description (COMn: device)", or "description (device)"
// when no COM number reaches it; a port without a description is named by
// its device file.  Lines are joined with CR LF, nothing after the last.
QString FormatPortList(const std::vector<serial::NumberedPort>& ports);

// `ports` with the link of `byIdDir` that leads to each device, where one
// does (the first in name order).
std::vector<serial::PresentPort> WithByIdLinks(std::vector<serial::PresentPort> ports,
                                               const QString& byIdDir);

// One value of the serial device map the system keeps in its registry:
// the device ("\\Device\\Serial0") and the port it is reached as ("COM1").
struct SerialDeviceEntry {
    QString deviceName;
    QString portName;
};

// The port list of a Windows machine: the friendly names of the devices of
// the ports setup class that name a COM port ("USB Serial Port (COM3)"), in
// the order given, then "device (COMn)" for each port of the device map that
// no friendly name mentions.  Joined with CR LF; empty when there are none.
QString FormatWindowsPortList(const std::vector<QString>& friendlyNames,
                              const std::vector<SerialDeviceEntry>& deviceMap);

// The serial ports the machine reports: on Linux each with its
// /dev/serial/by-id link where udev made one; on Windows the ports of the
// serial device map.
std::vector<serial::PresentPort> SystemSerialPorts();

// The serial ports present with their COM numbers, as the dialog's text box
// shows them (on Windows with the names the system gives them); empty when
// there are none.
QString ListSerialPorts(const serial::ComPortMap& ports);

}  // namespace h8::dialogs
