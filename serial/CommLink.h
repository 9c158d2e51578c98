#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "serial/SerialDevice.h"

namespace h8::settings {
class IniFile;
}
namespace h8::platform {
class OperatorPrompt;
class ProcessExit;
class MsClock;
}  // namespace h8::platform

namespace h8::serial {

// The eight list positions of the section "COM".
struct CommSettings {
    std::int16_t COMPORT = 0;
    std::int16_t BAUDRATE = 0;
    std::int16_t DATASIZE = 0;
    std::int16_t STOPBIT = 0;
    std::int16_t PARITY = 0;
    std::int16_t XFLOW = 0;
    std::int16_t RxCRLF = 0;
    std::int16_t TxCRLF = 0;
    bool operator==(const CommSettings&) const = default;
};

inline constexpr int kRxBufferSize = 12001;
using RxBuffer = std::array<std::uint8_t, kRxBufferSize>;

// "com1" .. "com9", "\\.\com10" .. "\\.\com29" for index 0 .. 28; empty
// outside that range.
std::string ComPortName(int index);

// The serial link: the line settings, the one port, framing and transmit.
// Owns the module state the rest of the program shares.
class CommLink {
  public:
    CommLink(settings::IniFile& ini, SerialDevice& ports, platform::OperatorPrompt& prompt,
             platform::ProcessExit& exit, platform::MsClock& clock);

    // Shown by the open when the port cannot be opened and the operator
    // declines to force it.  Until set, that path simply tries again.
    void SetSettingsDialog(std::function<void()> showDialog);
    // Delivers pending window events inside waits of more than 1000 ms.
    void SetEventPump(std::function<void()> pump);

    void LoadCommSettings();
    void SaveCommSettings();
    bool OpenCommPort();
    void CloseCommPort(std::int32_t handle);

    std::int32_t InputQueueCount(std::int32_t handle);
    std::int32_t ReceiveFrame(std::int32_t handle, RxBuffer& buffer);
    void SendBytes(const std::uint8_t* bytes, std::int32_t count);
    void WaitMs(float ms);

    CommSettings& Settings() { return settings_; }
    const CommSettings& Settings() const { return settings_; }
    bool PortOpen() const { return portOpen_; }
    void SetPortOpen(bool open) { portOpen_ = open; }
    std::int32_t hCommDev() const { return hCommDev_; }
    RxBuffer& Rx() { return rxBuffer_; }
    const RxBuffer& Rx() const { return rxBuffer_; }
    bool TxInhibit() const { return txInhibit_; }
    void SetTxInhibit(bool inhibit) { txInhibit_ = inhibit; }

  private:
    settings::IniFile& ini_;
    SerialDevice& ports_;
    platform::OperatorPrompt& prompt_;
    platform::ProcessExit& exit_;
    platform::MsClock& clock_;
    std::function<void()> showDialog_;
    std::function<void()> pump_;

    CommSettings settings_{};
    bool portOpen_ = false;
    std::int32_t hCommDev_ = 0;
    RxBuffer rxBuffer_{};
    bool txInhibit_ = false;
    std::int32_t inQueue_ = 0;  // what the last successful queue query left
    LineSettings dcb_{};
    std::string deviceName_;
};

}  // namespace h8::serial
