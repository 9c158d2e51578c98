/*
 * Collects the machine's serial ports from two Windows sources: the friendly names of present
 * devices in the ports class, and the registry's device map of port names. SystemSerialPorts uses
 * the device map alone, while ListSerialPorts hands both sources to the formatter. A source that
 * cannot be opened yields an empty list, not an error.
 */
#include <windows.h>
#include <setupapi.h>

#include <vector>

#include "serial/ComPorts.h"
#include "serial/WinSerialDevice.h"

namespace h8::serial {
namespace {

// The device setup class of ports (COM and LPT).
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Stops at the first terminator or at maxChars, because registry text may lack a terminator or
// count it in its length.
QString FromWide(const wchar_t* text, std::size_t maxChars) {
    std::size_t n = 0;
    while (n < maxChars && text[n] != L'\0') ++n;
    return QString::fromWCharArray(text, static_cast<qsizetype>(n));
}

std::vector<QString> FriendlyNames() {
    std::vector<QString> names;
    HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return names;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &info) != 0; ++i) {
        wchar_t buffer[512];
        DWORD type = 0;
        // A device without a friendly name, or with one too long for the buffer, fails here and is
        // left out.
        if (::SetupDiGetDeviceRegistryPropertyW(devices, &info, SPDRP_FRIENDLYNAME, &type,
                                                reinterpret_cast<BYTE*>(buffer), sizeof buffer,
                                                nullptr) != 0 &&
            type == REG_SZ) {
            names.push_back(FromWide(buffer, sizeof buffer / sizeof buffer[0]));
        }
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: every serial port the drivers (or
// Wine's mount manager) created, named by its device.
std::vector<SerialDeviceEntry> DeviceMap() {
    std::vector<SerialDeviceEntry> entries;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return entries;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Both sizes are set anew on each pass, since the call overwrites them with the lengths it
        // found.
        DWORD nameChars = sizeof name / sizeof name[0];
        wchar_t data[256];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LSTATUS r = ::RegEnumValueW(key, i, name, &nameChars, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        // One unreadable or non-text value is skipped; the values after it are still listed.
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        // dataBytes counts bytes and usually the terminator: "COM3" gives 10 bytes, so 5
        // characters, and FromWide cuts them to 4.
        entries.push_back({FromWide(name, nameChars), FromWide(data, dataBytes / sizeof(wchar_t))});
    }
    ::RegCloseKey(key);
    return entries;
}

}  // namespace

std::vector<PresentPort> SystemSerialPorts() {
    std::vector<PresentPort> ports;
    for (const SerialDeviceEntry& entry : DeviceMap()) {
        ports.push_back(
            {entry.portName.toStdString(), std::string(), entry.deviceName.toStdString()});
    }
    return ports;
}

std::string PlatformDeviceName(const settings::IniFile& /*ini*/, const std::string& comName) {
    // A name that is not COM with a number gives an empty path, and so an empty result.
    const std::wstring path = WindowsDevicePath(comName);
    return std::string(path.begin(), path.end());  // ASCII only
}

// Windows itself names the ports: the COM numbers are the system's, not
// the settings file's.
QString ListSerialPorts(const ComPortMap& /*ports*/) {
    return FormatWindowsPortList(FriendlyNames(), DeviceMap());
}

}  // namespace h8::serial
