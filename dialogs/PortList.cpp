/*
 * Turns serial port records into the text of the dialog's port box and pairs devices with the
 * links that lead to them. The two formatters work on their arguments alone, while WithByIdLinks
 * also asks the file system where paths lead. FormatWindowsPortList merges two sources, so it
 * remembers the names already listed to keep a port from showing twice.
 */
#include "dialogs/PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <map>

namespace h8::dialogs {

QString FormatPortList(const std::vector<serial::NumberedPort>& ports) {
    QStringList lines;
    for (const serial::NumberedPort& p : ports) {
        const QString device = QString::fromStdString(p.port.devicePath);
        QString name = QString::fromStdString(p.port.description).trimmed();
        // A description of blanks alone counts as missing: /dev/ttyS0 with number 1 then gives
        // "ttyS0 (COM1: /dev/ttyS0)".
        if (name.isEmpty()) name = QFileInfo(device).fileName();
        const QString where =
            p.comNumber > 0 ? QStringLiteral("COM%1: %2").arg(p.comNumber).arg(device) : device;
        // Both texts go in with one call, so a "%2" inside a description is not taken for a place
        // marker.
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
        // A dangling link has an empty canonical path and is skipped; emplace keeps the first link
        // when several reach one device.
        if (!target.isEmpty()) byId.emplace(target, link.absoluteFilePath());
    }
    for (serial::PresentPort& port : ports) {
        const QString device = QString::fromStdString(port.devicePath);
        const QString canonical = QFileInfo(device).canonicalFilePath();
        // Resolved paths are compared, so a device given through a symlink still matches; one that
        // does not resolve is looked up as given.
        const auto it = byId.find(canonical.isEmpty() ? device : canonical);
        if (it != byId.end()) port.byIdPath = it->second.toStdString();
    }
    return ports;
}

QString FormatWindowsPortList(const std::vector<QString>& friendlyNames,
                              const std::vector<SerialDeviceEntry>& deviceMap) {
    QStringList lines;
    QString named;
    for (const QString& name : friendlyNames) {
        if (!name.contains(QStringLiteral("(COM"))) continue;
        lines << name;
        named += name;
    }
    for (const SerialDeviceEntry& entry : deviceMap) {
        if (entry.portName.isEmpty()) continue;
        // The brackets keep COM1 from being found inside "(COM10)".
        if (named.contains(QStringLiteral("(%1)").arg(entry.portName), Qt::CaseInsensitive)) {
            continue;
        }
        QString device = entry.deviceName;
        // "\Device\Serial0" on COM1 is listed as "Serial0 (COM1)".
        const qsizetype slash = device.lastIndexOf(QLatin1Char('\\'));
        if (slash >= 0) device = device.mid(slash + 1);
        lines << QStringLiteral("%1 (%2)").arg(device.isEmpty() ? entry.portName : device,
                                               entry.portName);
    }
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace h8::dialogs
