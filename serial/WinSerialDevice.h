#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "serial/SerialDevice.h"

namespace h8::serial {

class WinPortWatch;

// "\\.\COMn" for a port name "COMn" or "\\.\COMn" (any letter case, n >= 1);
// empty for anything else, so no other device is ever opened.
std::wstring WindowsDevicePath(const std::string& comName);

// SerialDevice over the Win32 communications calls.  Handles are small
// numbers of our own mapped to the device handles; operations on a number
// this object did not hand out fail, so a stale handle never reaches a
// device opened later.  Ports are opened for overlapped use so that a watch
// can wait on the port's events while reads and writes go on; the reads and
// writes themselves wait for their result within the port's time-outs.
class WinSerialDevice final : public SerialDevice {
  public:
    WinSerialDevice() = default;
    ~WinSerialDevice() override;
    WinSerialDevice(const WinSerialDevice&) = delete;
    WinSerialDevice& operator=(const WinSerialDevice&) = delete;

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
    void* Find(std::int32_t handle) const;
    void Forget(WinPortWatch* watch);

    std::map<std::int32_t, void*> open_;  // our number -> HANDLE
    std::map<std::int32_t, WinPortWatch*> watches_;
    std::int32_t next_ = 1;
};

}  // namespace h8::serial
