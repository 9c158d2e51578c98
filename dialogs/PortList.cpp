#include "dialogs/PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <map>

#include "serial/ComPortMap.h"

namespace h8::dialogs {

QString FormatPortList(const std::vector<serial::NumberedPort>& ports) {
    QStringList lines;
    for (const serial::NumberedPort& p : ports) {
        const QString device = QString::fromStdString(p.port.devicePath);
        QString name = QString::fromStdString(p.port.description).trimmed();
        if (name.isEmpty()) name = QFileInfo(device).fileName();
        const QString where =
            p.comNumber > 0 ? QStringLiteral("COM%1: %2").arg(p.comNumber).arg(device) : device;
        lines << QStringLiteral("%1 (%2)").arg(name, where);
    }
    return lines.join(QStringLiteral("\r\n"));
}

std::vector<serial::PresentPort> WithByIdLinks(std::vector<serial::PresentPort> ports,
                                               const QString& byIdDir) {
    std::map<QString, QString> byId;  // device -> link
    const QDir dir(byIdDir);
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink()) continue;
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty()) byId.emplace(target, link.absoluteFilePath());
    }
    for (serial::PresentPort& port : ports) {
        const QString device = QString::fromStdString(port.devicePath);
        const QString canonical = QFileInfo(device).canonicalFilePath();
        const auto it = byId.find(canonical.isEmpty() ? device : canonical);
        if (it != byId.end()) port.byIdPath = it->second.toStdString();
    }
    return ports;
}

std::vector<serial::PresentPort> SystemSerialPorts() {
    std::vector<serial::PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.push_back(
            {info.systemLocation().toStdString(), std::string(), info.description().toStdString()});
    }
    return WithByIdLinks(std::move(ports), QStringLiteral("/dev/serial/by-id"));
}

QString ListSerialPorts(const serial::ComPortMap& ports) {
    return FormatPortList(ports.Ports());
}

}  // namespace h8::dialogs
