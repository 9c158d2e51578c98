#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "serial/PortNumbers.h"

namespace h8::settings {
class IniFile;
}

// The serial ports of the machine in one place: listed (one file per
// platform), numbered and resolved to the device a COM name opens.
namespace h8::serial {

// The devices behind the COM numbers on a system without them: the keys of
// the section "PORTS" of the settings file, the default mapping, and the
// numbers given to the other ports present.  A given number is written into
// "PORTS" the first time the port opener uses it, so that the adapter keeps
// it after a replug or a reboot; a key that exists is never changed.
class ComPortMap {
  public:
    // The ports present, as the machine reports them.
    using Lister = std::function<std::vector<PresentPort>()>;
    // A path with its links followed; the path itself when it leads nowhere.
    using Resolver = std::function<std::string(const std::string& path)>;

    ComPortMap(const settings::IniFile& ini, Lister lister, Resolver resolver = FollowLinks);

    // The ports present with their numbers, in the order the machine reports them.
    std::vector<NumberedPort> Ports() const;

    // The device the port name (com1, \\.\com10) is opened as: its key, else
    // the port given that number, else /dev/ttyS(n-1); empty for a name that
    // is not a port name.  A given number is written into "PORTS" here.
    std::string DeviceForOpen(const std::string& comName) const;

    static std::string FollowLinks(const std::string& path);

  private:
    PortsKeys ReadKeys() const;

    const settings::IniFile& ini_;
    Lister lister_;
    Resolver resolver_;
};

// One line per port, "description (COMn: device)", or "description (device)"
// when no COM number reaches it; a port without a description is named by
// its device file.  Lines are joined with CR LF, nothing after the last.
QString FormatPortList(const std::vector<NumberedPort>& ports);

// `ports` with the link of `byIdDir` that leads to each device, where one
// does (the first in name order).
std::vector<PresentPort> WithByIdLinks(std::vector<PresentPort> ports, const QString& byIdDir);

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
std::vector<PresentPort> SystemSerialPorts();

// The serial ports present with their COM numbers, as the dialog's text box
// shows them (on Windows with the names the system gives them); empty when
// there are none.
QString ListSerialPorts(const ComPortMap& ports);

// The device behind a port name without numbering the ports present: the
// key COMn of "PORTS" when present, else /dev/ttyS(n-1).  Empty when the
// name is not a port name.  Nothing is written.
std::string ResolveDevicePath(const settings::IniFile& ini, const std::string& comName);

// The device a port name stands for, as records name it: ResolveDevicePath
// on Linux, "\\.\COMn" on Windows.
std::string PlatformDeviceName(const settings::IniFile& ini, const std::string& comName);

}  // namespace h8::serial
