#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "serial/SerialDevice.h"

namespace h8::settings {
class IniFile;
}

namespace h8::serial {

class PosixPortWatch;

// SerialDevice over Linux terminal devices.  Handles are the file
// descriptors; operations on any descriptor this object did not open fail,
// so a stale handle never reaches a file that reused its number.  Watches
// are socket notifiers of the thread's Qt event loop on the descriptor.
class PosixSerialDevice final : public SerialDevice {
  public:
    using Resolver = std::function<std::string(const std::string& comName)>;
    explicit PosixSerialDevice(Resolver resolver);
    ~PosixSerialDevice() override;
    PosixSerialDevice(const PosixSerialDevice&) = delete;
    PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

    std::int32_t Open(const std::string& name) override;
    bool SetQueueSizes(std::int32_t handle, std::int32_t inQueue, std::int32_t outQueue) override;
    bool GetLineSettings(std::int32_t handle, LineSettings& settings) override;
    bool SetLineSettings(std::int32_t handle, const LineSettings& settings) override;
    bool SetTimeouts(std::int32_t handle, const Timeouts& timeouts) override;
    bool BytesWaiting(std::int32_t handle, std::int32_t& inQueue) override;
    bool Read(std::int32_t handle, std::span<std::uint8_t> into, std::int32_t& read) override;
    bool Write(std::int32_t handle, std::span<const std::uint8_t> bytes,
               std::int32_t& written) override;
    bool Close(std::int32_t handle) override;
    std::unique_ptr<PortWatch> Watch(std::int32_t handle, PortWatchEvents events) override;

  private:
    // What the driver does not keep for us.
    struct Port {
        Timeouts timeouts{};
        std::int32_t xonLim = 0;
        std::int32_t xoffLim = 0;
    };
    Port* Find(std::int32_t handle);
    void Forget(PosixPortWatch* watch);

    Resolver resolver_;
    std::map<std::int32_t, Port> open_;
    std::map<std::int32_t, PosixPortWatch*> watches_;
};

}  // namespace h8::serial
