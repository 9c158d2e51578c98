/*
 * Maps COM numbers to device paths and formats port lists for display. The lookup tries a settings
 * key first, then a port that was assigned the number, then the default path. WithByIdLinks adds
 * link paths to listed ports, and the two formatters join one line per port with CR LF.
 */
#include "serial/ComPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <map>

#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::serial {

ComPortMap::ComPortMap(const settings::IniFile& ini, Lister lister, Resolver resolver)
    : ini_(ini), lister_(std::move(lister)), resolver_(std::move(resolver)) {}

std::string ComPortMap::FollowLinks(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    return ec ? path : canonical.string();
}

PortsKeys ComPortMap::ReadKeys() const {
    PortsKeys result;
    for (int n = 1; n <= kComNumbers; ++n) {
        const std::optional<std::string> value = settings::LoadPortsKey(ini_, n);
        if (!value) continue;
        result[n] = PortsKey{*value, value->empty() ? *value : resolver_(*value)};
    }
    return result;
}

std::vector<NumberedPort> ComPortMap::Ports() const {
    // An unset lister counts as no ports present, so the numbering then works from the keys alone.
    return NumberPorts(lister_ ? lister_() : std::vector<PresentPort>{}, ReadKeys());
}

std::string ComPortMap::DeviceForOpen(const std::string& comName) const {
    const int n = ComNumber(comName);
    if (n < 1) return {};
    // The key is returned as written, without following its links, and ends the lookup before any
    // port is listed.
    if (std::optional<std::string> configured = settings::LoadPortsKey(ini_, n)) {
        return *configured;
    }
    if (n <= kAssignableComNumbers) {
        for (const NumberedPort& p : Ports()) {
            if (p.assigned && p.comNumber == n) {
                const std::string name = StableName(p.port);
                // Storing the name makes the next call return at the key check above, whatever
                // ports are present then.
                settings::StorePortsKey(ini_, n, name);
                return name;
            }
        }
    }
    return DefaultDevicePath(n);
}

// Uses only the key and the default path: it lists no ports and stores nothing, unlike
// DeviceForOpen.
std::string ResolveDevicePath(const settings::IniFile& ini, const std::string& comName) {
    const int n = ComNumber(comName);
    if (n < 1) return {};
    if (std::optional<std::string> configured = settings::LoadPortsKey(ini, n)) {
        return *configured;
    }
    return DefaultDevicePath(n);
}

QString FormatPortList(const std::vector<NumberedPort>& ports) {
    QStringList lines;
    for (const NumberedPort& p : ports) {
        const QString device = QString::fromStdString(p.port.devicePath);
        QString name = QString::fromStdString(p.port.description).trimmed();
        if (name.isEmpty()) name = QFileInfo(device).fileName();
        // Port 5 described as "USB Serial" reads "USB Serial (COM5: /dev/ttyUSB0)"; without a
        // number only the device stands in the brackets.
        const QString where =
            p.comNumber > 0 ? QStringLiteral("COM%1: %2").arg(p.comNumber).arg(device) : device;
        // Both texts go in with one arg call, so a "%2" inside a description is not taken for a
        // placeholder.
        lines << QStringLiteral("%1 (%2)").arg(name, where);
    }
    return lines.join(QStringLiteral("\r\n"));
}

std::vector<PresentPort> WithByIdLinks(std::vector<PresentPort> ports, const QString& byIdDir) {
    std::map<QString, QString> byId;  // device -> link
    const QDir dir(byIdDir);
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink()) continue;
        const QString target = link.canonicalFilePath();
        // A link that leads nowhere has an empty target and is skipped. emplace keeps the first
        // entry, so of several links to one device the first by name wins.
        if (!target.isEmpty()) byId.emplace(target, link.absoluteFilePath());
    }
    for (PresentPort& port : ports) {
        const QString device = QString::fromStdString(port.devicePath);
        const QString canonical = QFileInfo(device).canonicalFilePath();
        // The port's own path is resolved too, so both sides compare as real paths; one that
        // cannot be resolved is looked up as it stands.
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
        // Collects the names already listed, so that the device map below adds only ports they do
        // not mention.
        named += name;
    }
    for (const SerialDeviceEntry& entry : deviceMap) {
        if (entry.portName.isEmpty()) continue;
        // The brackets are part of the search, so COM1 is not found inside "(COM10)".
        if (named.contains(QStringLiteral("(%1)").arg(entry.portName), Qt::CaseInsensitive)) {
            continue;
        }
        QString device = entry.deviceName;
        const qsizetype slash = device.lastIndexOf(QLatin1Char('\\'));
        // Only the last part of the device name is shown: \Device\Serial0 on COM1 gives "Serial0
        // (COM1)". If nothing is left, the port name takes its place.
        if (slash >= 0) device = device.mid(slash + 1);
        lines << QStringLiteral("%1 (%2)").arg(device.isEmpty() ? entry.portName : device,
                                               entry.portName);
    }
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace h8::serial
