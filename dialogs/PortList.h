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

// The serial ports the machine reports, each with its /dev/serial/by-id link
// where udev made one.
std::vector<serial::PresentPort> SystemSerialPorts();

// The serial ports present with their COM numbers, as the dialog's text box
// shows them; empty when there are none.
QString ListSerialPorts(const serial::ComPortMap& ports);

}  // namespace h8::dialogs
