/*
 * Answers port queries on Linux: the ports Qt finds go through WithByIdLinks with the
 * /dev/serial/by-id directory and their middle field still empty, while name resolution and list
 * formatting are passed straight on to shared helpers.
 */
#include <QSerialPortInfo>

#include "serial/ComPorts.h"

namespace h8::serial {

std::vector<PresentPort> SystemSerialPorts() {
    std::vector<PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.push_back(
            {info.systemLocation().toStdString(), std::string(), info.description().toStdString()});
    }
    return WithByIdLinks(std::move(ports), QStringLiteral("/dev/serial/by-id"));
}

std::string PlatformDeviceName(const settings::IniFile& ini, const std::string& comName) {
    return ResolveDevicePath(ini, comName);
}

QString ListSerialPorts(const ComPortMap& ports) {
    return FormatPortList(ports.Ports());
}

}  // namespace h8::serial
