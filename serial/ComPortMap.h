#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/PortNumbers.h"

namespace h8::settings {
class IniFile;
}

namespace h8::serial {

// The devices behind the COM numbers on a system without them: the keys of
// the section "PORTS" of the settings file, the default mapping, and the
// numbers given to the other ports present.  A given number is written into
// "PORTS" the first time the port opener uses it, so that the adapter keeps
// it after a replug or a reboot; a key that exists is never changed.
class ComPortMap {
  public:
    // The ports present, as the machine reports them.
    using Lister = std::function<std::vector<PresentPort>()>;
    // A path with its links followed; the path itself when it leads nowhere.
    using Resolver = std::function<std::string(const std::string& path)>;

    ComPortMap(const settings::IniFile& ini, Lister lister, Resolver resolver = FollowLinks);

    // The ports present with their numbers, in the order the machine reports them.
    std::vector<NumberedPort> Ports() const;

    // The device the port name (com1, \\.\com10) is opened as: its key, else
    // the port given that number, else /dev/ttyS(n-1); empty for a name that
    // is not a port name.  A given number is written into "PORTS" here.
    std::string DeviceForOpen(const std::string& comName) const;

    static std::string FollowLinks(const std::string& path);

  private:
    PortsKeys ReadKeys() const;

    const settings::IniFile& ini_;
    Lister lister_;
    Resolver resolver_;
};

}  // namespace h8::serial
