#pragma once

#include <map>
#include <string>
#include <vector>

// COM numbers for the serial ports present, given the way Windows gives them:
// a port keeps the number a key of the section "PORTS" or the default
// mapping (COMn is /dev/ttyS(n-1)) gives it, and any other port is given the
// lowest free number.  Pure functions over values, so that a test can feed
// any port list.
namespace h8::serial {

// Numbers the settings dialog can choose; an assigned number is one of them.
inline constexpr int kAssignableComNumbers = 28;
// Numbers the port opener knows.
inline constexpr int kComNumbers = 29;

// One serial port the machine reports.
struct PresentPort {
    std::string devicePath;   // "/dev/ttyUSB0"
    std::string byIdPath;     // "/dev/serial/by-id/usb-FTDI_…-if00-port0", or empty
    std::string description;  // may be empty
};

// A key COMn of the section "PORTS": its value as written, and the device it
// leads to once links are followed (the value itself when it leads nowhere).
struct PortsKey {
    std::string value;
    std::string target;
};

// The keys present in "PORTS", by COM number.
using PortsKeys = std::map<int, PortsKey>;

struct NumberedPort {
    PresentPort port;
    int comNumber = 0;      // 0: no number reaches it
    bool assigned = false;  // the number comes from no key and no default
};

// 1 .. 99999 for "COMn", "comn" or "\\.\COMn"; 0 for anything else.
int ComNumber(const std::string& name);

// The device COM n is opened as when no key names it: /dev/ttyS(n-1).
std::string DefaultDevicePath(int comNumber);

// What a key for an assigned port holds: the stable by-id link where the
// device has one, else its device path.
std::string StableName(const PresentPort& port);

// Every port of `present`, in the same order, with its COM number: the lowest
// number whose key or default mapping names it; else, for the ports no number
// names, the free numbers from 1 to kAssignableComNumbers in increasing order,
// handed out in the order of StableName.  A number is free when no key holds
// it and its default device is not present.  A key whose device is absent
// keeps its number for that device, as a replugged adapter expects.
std::vector<NumberedPort> NumberPorts(const std::vector<PresentPort>& present,
                                      const PortsKeys& keys);

}  // namespace h8::serial
