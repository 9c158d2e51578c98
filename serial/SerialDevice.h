#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace h8::serial {

// The line settings, in the port's own terms and no platform's: each
// platform's device maps them to its record (the termios flags, the Win32
// DCB) and back.  Field widths are wider than the device's so that values
// that do not fit reach SetLineSettings, which refuses them.
struct LineSettings {
    std::int64_t baudRate = 0;  // bit/s
    std::int32_t dataBits = 8;
    std::int32_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::int32_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    bool binary = true;         // no end-of-file byte; a text mode no port here takes
    bool checkParity = false;   // received bytes checked against the parity bit
    bool ctsFlow = false;       // output held while CTS is low
    bool dsrFlow = false;       // output held while DSR is low
    bool xonXoffOut = false;    // output held by a received XOFF until XON
    bool xonXoffIn = false;     // XOFF sent when the input queue fills, XON when it drains
    std::int32_t xonChar = 0x11;
    std::int32_t xoffChar = 0x13;
    std::int32_t xonLimit = 0;   // bytes left in the input queue when XON is sent
    std::int32_t xoffLimit = 0;  // free bytes in the input queue when XOFF is sent
    bool operator==(const LineSettings&) const = default;
};

inline constexpr std::int32_t kOneStopBit = 0;
inline constexpr std::int32_t kTwoStopBits = 2;

// Time-outs in milliseconds.  A read ends once readIntervalMs passes between
// two bytes, or after readPerByteMs for each byte asked plus readBaseMs; a
// write likewise after writePerByteMs a byte plus writeBaseMs.  0 turns
// that bound off.
struct Timeouts {
    std::int32_t readIntervalMs = 0;
    std::int32_t readPerByteMs = 0;
    std::int32_t readBaseMs = 0;
    std::int32_t writePerByteMs = 0;
    std::int32_t writeBaseMs = 0;
};

// What a port watch reports, always on the thread of the event loop that
// runs it.
struct PortWatchEvents {
    // Received bytes may be waiting.  Raised again and again for as long as
    // bytes stay unread, so a handler reads what waits (or disables the watch).
    std::function<void()> bytesArrived;
    // The device is gone (hang-up, adapter unplugged, I/O error).  Raised
    // once; the watch is disabled from then on.  The handle stays open until
    // it is closed.
    std::function<void()> portLost;
};

// Wakes the event loop when bytes arrive on one open handle.  It never reads
// and never blocks.  Closing the handle silences its watch for good.
class PortWatch {
  public:
    virtual ~PortWatch() = default;
    // While disabled nothing is reported; bytes stay in the driver's queue.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
};

// The one serial device the link talks to, by handle.  A handle greater
// than 0 names an open device; every operation on any other value, or on a
// handle that has been closed, fails.  All calls of the operating system's
// serial interface live behind this interface, one implementation per
// platform.  Nothing here shows anything or waits on the operator.
class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // Opens a port by its COM name ("com1", "\\.\com10") for exclusive use:
    // a handle > 0, or 0 / negative on failure.
    virtual std::int32_t Open(const std::string& name) = 0;
    // Asks for driver queues of these sizes in bytes; false when the handle
    // names no open port or the driver refuses.
    virtual bool SetQueueSizes(std::int32_t handle, std::int32_t inQueueBytes,
                               std::int32_t outQueueBytes) = 0;
    // The line as the port has it now; `settings` is left alone on failure.
    virtual bool GetLineSettings(std::int32_t handle, LineSettings& settings) = 0;
    // False, with the line as it was, for settings the port cannot take.
    virtual bool SetLineSettings(std::int32_t handle, const LineSettings& settings) = 0;
    virtual bool SetTimeouts(std::int32_t handle, const Timeouts& timeouts) = 0;
    // The number of received bytes waiting in the driver's input queue; also
    // clears the port's error state.  `count` is left alone on failure.
    virtual bool BytesWaiting(std::int32_t handle, std::int32_t& count) = 0;
    // Reads up to into.size() bytes.  Asked for no more than BytesWaiting
    // reported, it returns at once; asked for more, it waits for them within
    // the read time-outs.  False on an I/O error, with `read` 0.
    virtual bool Read(std::int32_t handle, std::span<std::uint8_t> into, std::int32_t& read) = 0;
    // Writes, giving up after the write time-out; true also for a partial
    // write (`written` tells how much went).
    virtual bool Write(std::int32_t handle, std::span<const std::uint8_t> bytes,
                       std::int32_t& written) = 0;
    // True when the handle was open and is closed now.
    virtual bool Close(std::int32_t handle) = 0;
    // A watch on an open handle, created enabled; null when the handle names
    // no open port.  It must not outlive this device.
    virtual std::unique_ptr<PortWatch> Watch(std::int32_t handle, PortWatchEvents events) = 0;
};

}  // namespace h8::serial
