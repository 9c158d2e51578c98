#include "dialogs/PortList.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include "serial/PosixSerialPorts.h"

namespace h8::dialogs {

namespace {

// The lowest COM number opened as `device`, or 0.
int ComNumberOf(const QString& device, const ComDevice& comDevice) {
    if (!comDevice || device.isEmpty()) return 0;
    for (int n = 1; n <= kComNumbers; ++n) {
        if (QString::fromStdString(comDevice(n)) == device) return n;
    }
    return 0;
}

}  // namespace

QString FormatPortList(const std::vector<PortInfo>& ports, const ComDevice& comDevice) {
    QStringList lines;
    for (const PortInfo& port : ports) {
        QString name = port.description.trimmed();
        if (name.isEmpty()) name = QFileInfo(port.devicePath).fileName();
        const int com = ComNumberOf(port.devicePath, comDevice);
        const QString where =
            com > 0 ? QStringLiteral("COM%1: %2").arg(com).arg(port.devicePath) : port.devicePath;
        lines << QStringLiteral("%1 (%2)").arg(name, where);
    }
    return lines.join(QStringLiteral("\r\n"));
}

ComDevice IniComDevices(const settings::IniFile& ini) {
    return [&ini](int comNumber) {
        return serial::ResolveDevicePath(ini, "COM" + std::to_string(comNumber));
    };
}

QString ListSerialPorts(const settings::IniFile& ini) {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.push_back({info.description(), info.systemLocation()});
    }
    if (ports.empty()) return {};
    // Read the file once, not once per port and number.  A configured path
    // may be a link (/dev/serial/by-id/...) to the device listed.
    const ComDevice configured = IniComDevices(ini);
    std::vector<std::string> devices;
    for (int n = 1; n <= kComNumbers; ++n) {
        const std::string path = configured(n);
        const QString canonical =
            path.empty() ? QString() : QFileInfo(QString::fromStdString(path)).canonicalFilePath();
        devices.push_back(canonical.isEmpty() ? path : canonical.toStdString());
    }
    const ComDevice resolved = [&devices](int comNumber) {
        return devices.at(static_cast<std::size_t>(comNumber - 1));
    };
    return FormatPortList(ports, resolved);
}

}  // namespace h8::dialogs
