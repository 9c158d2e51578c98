#pragma once

#include <cstdint>
#include <string>

namespace h8::serial {

// The line settings record, shaped after what the port reports and takes.
// Field widths are wider than the device's so that values that do not fit
// reach SetCommState, which refuses them.
struct LineSettings {
    std::int64_t BaudRate = 0;
    std::int32_t ByteSize = 8;
    std::int32_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::int32_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    bool fBinary = true;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    bool fOutX = false;
    bool fInX = false;
    std::int32_t XonChar = 0x11;
    std::int32_t XoffChar = 0x13;
    std::int32_t XonLim = 0;
    std::int32_t XoffLim = 0;
    bool operator==(const LineSettings&) const = default;
};

inline constexpr std::int32_t kOneStopBit = 0;
inline constexpr std::int32_t kTwoStopBits = 2;

// Time-outs in milliseconds.
struct Timeouts {
    std::int32_t ReadIntervalTimeout = 0;
    std::int32_t ReadTotalTimeoutMultiplier = 0;
    std::int32_t ReadTotalTimeoutConstant = 0;
    std::int32_t WriteTotalTimeoutMultiplier = 0;
    std::int32_t WriteTotalTimeoutConstant = 0;
};

// The serial device operations the link relies on.  A handle greater than 0
// names an open device; every operation on any other value fails.  All OS
// calls of the link live behind this interface.
class SerialPorts {
  public:
    virtual ~SerialPorts() = default;
    // Opens the named port exclusively; a handle > 0, or 0 / negative on failure.
    virtual std::int32_t CreateFile(const std::string& name) = 0;
    virtual bool SetupComm(std::int32_t handle, std::int32_t inQueue, std::int32_t outQueue) = 0;
    virtual bool GetCommState(std::int32_t handle, LineSettings& settings) = 0;
    virtual bool SetCommState(std::int32_t handle, const LineSettings& settings) = 0;
    virtual bool SetCommTimeouts(std::int32_t handle, const Timeouts& timeouts) = 0;
    // Bytes waiting in the driver's input queue; false when the call fails.
    virtual bool ClearCommError(std::int32_t handle, std::int32_t& inQueue) = 0;
    // Reads up to `count` waiting bytes without blocking.
    virtual bool ReadFile(std::int32_t handle, std::uint8_t* buffer, std::int32_t count,
                          std::int32_t& read) = 0;
    // Writes, giving up after the write time-out; true also for a partial write.
    virtual bool WriteFile(std::int32_t handle, const std::uint8_t* bytes, std::int32_t count,
                           std::int32_t& written) = 0;
    // 1 on success.
    virtual int CloseHandle(std::int32_t handle) = 0;
};

}  // namespace h8::serial
