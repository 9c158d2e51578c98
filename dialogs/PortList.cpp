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

std::vector<serial::PresentPort> SystemSerialPorts() {
    // Device -> its by-id link; the first in name order where there are several.
    std::map<QString, QString> byId;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink()) continue;
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty()) byId.emplace(target, link.absoluteFilePath());
    }
    std::vector<serial::PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString device = info.systemLocation();
        const QString canonical = QFileInfo(device).canonicalFilePath();
        const auto it = byId.find(canonical.isEmpty() ? device : canonical);
        ports.push_back({device.toStdString(),
                         it == byId.end() ? std::string() : it->second.toStdString(),
                         info.description().toStdString()});
    }
    return ports;
}

QString ListSerialPorts(const serial::ComPortMap& ports) {
    return FormatPortList(ports.Ports());
}

}  // namespace h8::dialogs
