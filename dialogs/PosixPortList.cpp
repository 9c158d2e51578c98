/*
 * Takes the machine's ports from Qt and adds their by-id links; the text box is formatted from the
 * ports the map holds.
 */
#include <QSerialPortInfo>

#include "dialogs/PortList.h"
#include "serial/ComPortMap.h"

namespace h8::dialogs {

std::vector<serial::PresentPort> SystemSerialPorts() {
    std::vector<serial::PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // The by-id path starts empty and stays so unless WithByIdLinks finds one.
        ports.push_back(
            {info.systemLocation().toStdString(), std::string(), info.description().toStdString()});
    }
    return WithByIdLinks(std::move(ports), QStringLiteral("/dev/serial/by-id"));
}

QString ListSerialPorts(const serial::ComPortMap& ports) {
    return FormatPortList(ports.Ports());
}

}  // namespace h8::dialogs
