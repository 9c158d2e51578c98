#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "serial/SerialPorts.h"

namespace h8::settings {
class IniFile;
}

namespace h8::serial {

// The device behind a port name: the key of that name in upper case ("COM1")
// of the section "PORTS" when present, else /dev/ttyS(n-1).  Empty when the
// name is not a port name.
std::string ResolveDevicePath(const settings::IniFile& ini, const std::string& comName);

// SerialPorts over Linux terminal devices.  Handles are the file
// descriptors; operations on any descriptor this object did not open fail,
// so a stale handle never reaches a file that reused its number.
class PosixSerialPorts final : public SerialPorts {
  public:
    using Resolver = std::function<std::string(const std::string& comName)>;
    explicit PosixSerialPorts(Resolver resolver);
    ~PosixSerialPorts() override;
    PosixSerialPorts(const PosixSerialPorts&) = delete;
    PosixSerialPorts& operator=(const PosixSerialPorts&) = delete;

    std::int32_t CreateFile(const std::string& name) override;
    bool SetupComm(std::int32_t handle, std::int32_t inQueue, std::int32_t outQueue) override;
    bool GetCommState(std::int32_t handle, LineSettings& settings) override;
    bool SetCommState(std::int32_t handle, const LineSettings& settings) override;
    bool SetCommTimeouts(std::int32_t handle, const Timeouts& timeouts) override;
    bool ClearCommError(std::int32_t handle, std::int32_t& inQueue) override;
    bool ReadFile(std::int32_t handle, std::uint8_t* buffer, std::int32_t count,
                  std::int32_t& read) override;
    bool WriteFile(std::int32_t handle, const std::uint8_t* bytes, std::int32_t count,
                   std::int32_t& written) override;
    int CloseHandle(std::int32_t handle) override;

  private:
    // What the driver does not keep for us.
    struct Port {
        Timeouts timeouts{};
        std::int32_t xonLim = 0;
        std::int32_t xoffLim = 0;
    };
    Port* Find(std::int32_t handle);

    Resolver resolver_;
    std::map<std::int32_t, Port> open_;
};

}  // namespace h8::serial
