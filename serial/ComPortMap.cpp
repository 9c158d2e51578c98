#include "serial/ComPortMap.h"

#include <filesystem>

#include "settings/IniFile.h"
#include "settings/Keys.h"

namespace h8::serial {
namespace {

namespace keys = settings::keys;

std::string KeyName(int comNumber) {
    return "COM" + std::to_string(comNumber);
}

}  // namespace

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
        const std::string value = ini_.GetIniString(keys::kPorts, KeyName(n));
        if (value == keys::kMissing) continue;
        result[n] = PortsKey{value, value.empty() ? value : resolver_(value)};
    }
    return result;
}

std::vector<NumberedPort> ComPortMap::Ports() const {
    return NumberPorts(lister_ ? lister_() : std::vector<PresentPort>{}, ReadKeys());
}

std::string ComPortMap::DeviceForOpen(const std::string& comName) const {
    const int n = ComNumber(comName);
    if (n < 1) return {};
    const std::string configured = ini_.GetIniString(keys::kPorts, KeyName(n));
    if (configured != keys::kMissing) return configured;
    if (n <= kAssignableComNumbers) {
        for (const NumberedPort& p : Ports()) {
            if (p.assigned && p.comNumber == n) {
                const std::string name = StableName(p.port);
                ini_.PutIniString(keys::kPorts, KeyName(n), name);
                return name;
            }
        }
    }
    return DefaultDevicePath(n);
}

}  // namespace h8::serial
