/*
 * Finds the device behind a COM number by combining the settings keys with the ports now present.
 * Ports only reads, while DeviceForOpen may also store a key, which then decides the next lookup
 * of that number.
 */
#include "serial/ComPortMap.h"

#include <filesystem>

#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"

namespace h8::serial {

ComPortMap::ComPortMap(const settings::IniFile& ini, Lister lister, Resolver resolver)
    : ini_(ini), lister_(std::move(lister)), resolver_(std::move(resolver)) {}

std::string ComPortMap::FollowLinks(const std::string& path) {
    std::error_code ec;
    // canonical fails for a path that does not exist; the error code keeps that from throwing.
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    return ec ? path : canonical.string();
}

PortsKeys ComPortMap::ReadKeys() const {
    PortsKeys result;
    for (int n = 1; n <= kComNumbers; ++n) {
        const std::optional<std::string> value = settings::LoadPortsKey(ini_, n);
        if (!value) continue;
        // The key is kept both as written and with its links followed; an empty value is not
        // resolved.
        result[n] = PortsKey{*value, value->empty() ? *value : resolver_(*value)};
    }
    return result;
}

std::vector<NumberedPort> ComPortMap::Ports() const {
    return NumberPorts(lister_ ? lister_() : std::vector<PresentPort>{}, ReadKeys());
}

std::string ComPortMap::DeviceForOpen(const std::string& comName) const {
    const int n = ComNumber(comName);
    if (n < 1) return {};
    if (std::optional<std::string> configured = settings::LoadPortsKey(ini_, n)) {
        return *configured;
    }
    if (n <= kAssignableComNumbers) {
        for (const NumberedPort& p : Ports()) {
            // Only numbers marked as assigned are stored.
            if (p.assigned && p.comNumber == n) {
                const std::string name = StableName(p.port);
                settings::StorePortsKey(ini_, n, name);
                return name;
            }
        }
    }
    return DefaultDevicePath(n);
}

}  // namespace h8::serial
