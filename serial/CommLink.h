#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "serial/CommSettings.h"
#include "serial/FrameReceiver.h"
#include "serial/SerialDevice.h"

namespace h8::serial {

// "com1" .. "com9", "\\.\com10" .. "\\.\com29" for index 0 .. 28; empty
// outside that range.
std::string ComPortName(int index);

// How one attempt to open the port ended.
enum class OpenResult {
    Opened,         // open and configured; frames are being received
    AlreadyOpen,    // nothing changed
    DeviceMissing,  // the device did not open; hCommDev holds the failed result
    QueuesRefused,  // the device opened but refused its queue sizes; it is closed again
    LineRefused,    // the line settings were refused; the device is closed again
};

// What a failed close leaves: the port counted open (the close is reported
// and may be tried again) or closed all the same.
enum class FailedClose { KeepOpen, CountClosed };

// The serial link: the one port, opened from a settings value, and the
// bytes in and out.  It shows nothing and never ends the program; the open
// policy with its prompts is PortOpener's, the transmit prompt Transmitter's.
class CommLink {
  public:
    // `receiver` is attached to every port that opens and detached before
    // it closes.
    CommLink(SerialDevice& device, std::unique_ptr<FrameReceiver> receiver);
    ~CommLink();

    // One attempt to open and configure the port that `settings` name.
    OpenResult Open(const CommSettings& settings);
    // True when the port is closed now (also when it was not open).
    bool Close(FailedClose onFailure = FailedClose::KeepOpen);
    // Writes the block within the write time-outs; false on failure.  A
    // write that runs out of time is no failure: `written` tells how many
    // bytes the port took, fewer than the block's when it timed out.
    bool Write(std::span<const std::uint8_t> bytes, std::int32_t& written);

    // While paused nothing is read from the line.  A new link starts paused.
    void SetReceivePaused(bool paused);
    bool ReceivePaused() const { return receivePaused_; }

    bool PortOpen() const { return portOpen_; }
    // The handle of the last open attempt (Mon0.ini records it).
    std::int32_t hCommDev() const { return hCommDev_; }

  private:
    SerialDevice& device_;
    std::unique_ptr<FrameReceiver> receiver_;
    bool portOpen_ = false;
    bool receivePaused_ = true;
    std::int32_t hCommDev_ = 0;
    LineSettings dcb_{};
    std::string deviceName_;
};

}  // namespace h8::serial
