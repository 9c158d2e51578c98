#include "serial/CommLink.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/MsClock.h"
#include "platform/OperatorPrompt.h"
#include "platform/ProcessExit.h"
#include "serial/LineRules.h"
#include "serial/Messages.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/NumberText.h"

namespace h8::serial {
namespace {

namespace keys = settings::keys;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Pumped waits sleep in short slices so that window events keep flowing.
constexpr double kPumpSliceMs = 10.0;

// Whole milliseconds to sleep so that the counter passes `targetGap` ms from
// now, limited to `slice` when events must be pumped in between.
int SleepFor(double targetGap, double slice) {
    double ms = std::floor(targetGap) + 1.0;
    ms = std::min(ms, slice);
    ms = std::min(ms, static_cast<double>(std::numeric_limits<int>::max()));
    return ms < 1.0 ? 1 : static_cast<int>(ms);
}

}  // namespace

std::string ComPortName(int index) {
    if (index >= 0 && index <= 8) return "com" + std::to_string(index + 1);
    if (index >= 9 && index <= 28) return "\\\\.\\com" + std::to_string(index + 1);
    return {};
}

CommLink::CommLink(settings::IniFile& ini, SerialDevice& ports, platform::OperatorPrompt& prompt,
                   platform::ProcessExit& exit, platform::MsClock& clock)
    : ini_(ini), ports_(ports), prompt_(prompt), exit_(exit), clock_(clock) {}

void CommLink::SetSettingsDialog(std::function<void()> showDialog) {
    showDialog_ = std::move(showDialog);
}

void CommLink::SetEventPump(std::function<void()> pump) {
    pump_ = std::move(pump);
}

void CommLink::LoadCommSettings() {
    portOpen_ = false;
    settings_.COMPORT = ini_.GetIniInt16(keys::kCom, keys::kComPort, keys::kComPortDefault);
    settings_.BAUDRATE = ini_.GetIniInt16(keys::kCom, keys::kBaudRate, keys::kBaudRateDefault);
    settings_.DATASIZE = ini_.GetIniInt16(keys::kCom, keys::kDataSize, keys::kDataSizeDefault);
    settings_.STOPBIT = ini_.GetIniInt16(keys::kCom, keys::kStopBit, keys::kStopBitDefault);
    settings_.PARITY = ini_.GetIniInt16(keys::kCom, keys::kParity, keys::kParityDefault);
    settings_.XFLOW = ini_.GetIniInt16(keys::kCom, keys::kXFlow, keys::kXFlowDefault);
    settings_.RxCRLF = ini_.GetIniInt16(keys::kCom, keys::kRxCrLf, keys::kRxCrLfDefault);
    settings_.TxCRLF = ini_.GetIniInt16(keys::kCom, keys::kTxCrLf, keys::kTxCrLfDefault);
}

void CommLink::SaveCommSettings() {
    CloseCommPort(hCommDev_);
    using settings::NumberText;
    ini_.PutIniString(keys::kCom, keys::kComPort, NumberText(settings_.COMPORT));
    ini_.PutIniString(keys::kCom, keys::kBaudRate, NumberText(settings_.BAUDRATE));
    ini_.PutIniString(keys::kCom, keys::kDataSize, NumberText(settings_.DATASIZE));
    ini_.PutIniString(keys::kCom, keys::kStopBit, NumberText(settings_.STOPBIT));
    ini_.PutIniString(keys::kCom, keys::kParity, NumberText(settings_.PARITY));
    ini_.PutIniString(keys::kCom, keys::kXFlow, NumberText(settings_.XFLOW));
    ini_.PutIniString(keys::kCom, keys::kRxCrLf, NumberText(settings_.RxCRLF));
    ini_.PutIniString(keys::kCom, keys::kTxCrLf, NumberText(settings_.TxCRLF));
}

bool CommLink::OpenCommPort() {
    if (portOpen_) {
        prompt_.Ask(Text(messages::kAlreadyOpen), Buttons::Ok, Icon::None);
        return false;
    }

    for (;;) {
        // An index outside the table keeps the name of the previous pass.
        const std::string name = ComPortName(settings_.COMPORT);
        if (!name.empty()) deviceName_ = name;

        hCommDev_ = ports_.Open(deviceName_);
        if (hCommDev_ > 0) break;

        const Answer answer =
            prompt_.Ask(Text(messages::kCannotOpenForce), Buttons::YesNo, Icon::None);
        if (answer == Answer::Yes) {
            // Forcing means one more attempt on the same device; a handle
            // recorded by another run would name nothing of ours.
            hCommDev_ = ports_.Open(deviceName_);
            if (hCommDev_ > 0) break;
            prompt_.Ask(Text(messages::kInitFailed), Buttons::Ok, Icon::None);
            exit_.EndNow();
        }
        if (showDialog_) showDialog_();
    }

    ini_.PutIniString(keys::kCom, keys::kHCommDev, settings::NumberText(hCommDev_));

    if (!ports_.SetQueueSizes(hCommDev_, kInputQueueBytes, kOutputQueueBytes)) {
        prompt_.Ask(Text(messages::kInitFailed), Buttons::Ok, Icon::None);
        exit_.EndNow();
    }

    // A failed read of the state leaves the record of the last open.
    LineSettings reported = dcb_;
    if (ports_.GetLineSettings(hCommDev_, reported)) dcb_ = reported;
    dcb_ = ChangeLineSettings(settings_, dcb_);

    if (!ports_.SetLineSettings(hCommDev_, dcb_)) {
        ports_.Close(hCommDev_);
        portOpen_ = false;
        return false;
    }

    ports_.SetTimeouts(hCommDev_, PortTimeouts());
    portOpen_ = true;
    return true;
}

void CommLink::CloseCommPort(std::int32_t handle) {
    if (!portOpen_) return;
    if (ports_.Close(handle)) {
        portOpen_ = false;
    } else {
        prompt_.Ask(Text(messages::kCloseFailed), Buttons::Ok, Icon::Exclamation);
    }
}

std::int32_t CommLink::InputQueueCount(std::int32_t handle) {
    std::int32_t waiting = 0;
    if (ports_.BytesWaiting(handle, waiting)) inQueue_ = waiting;
    return inQueue_;
}

std::int32_t CommLink::ReceiveFrame(std::int32_t handle, RxBuffer& buffer) {
    // The frame is staged and copied only when it is complete, so a failed
    // read leaves `buffer` as the previous frame left it.
    RxBuffer readBuffer;
    RxBuffer frame;
    std::int32_t count = 0;

    for (;;) {
        const std::int32_t waiting = InputQueueCount(handle);
        if (waiting <= 0) break;

        // What does not fit the read buffer waits for the next look.
        const std::int32_t ask = std::min(waiting, kRxBufferSize);
        std::int32_t got = 0;
        if (!ports_.Read(handle, std::span(readBuffer.data(), static_cast<std::size_t>(ask)),
                         got)) {
            InputQueueCount(handle);
            return 0;
        }
        got = std::clamp(got, 0, ask);

        // Bytes past the last position of the frame buffer are dropped.
        const std::int32_t kept = std::min(got, kRxBufferSize - count);
        std::copy_n(readBuffer.begin(), kept, frame.begin() + count);
        count += kept;

        WaitMs(kFrameQuietMs);
    }

    std::copy_n(frame.begin(), count, buffer.begin());
    return count;
}

void CommLink::SendBytes(const std::uint8_t* bytes, std::int32_t count) {
    if (txInhibit_) return;
    for (;;) {
        std::int32_t written = 0;
        if (ports_.Write(hCommDev_, std::span(bytes, static_cast<std::size_t>(count)), written))
            return;

        switch (prompt_.Ask(Text(messages::kDeviceCheck), Buttons::AbortRetryIgnore, Icon::None)) {
            case Answer::Abort:
                CloseCommPort(hCommDev_);
                exit_.EndNow();
            case Answer::Retry:
                continue;
            default:  // Ignore; the box offers nothing else
                txInhibit_ = true;
                return;
        }
    }
}

void CommLink::WaitMs(float ms) {
    const bool pumped = ms > 1000.0f;
    const double slice = pumped ? kPumpSliceMs : std::numeric_limits<double>::infinity();
    auto read = [&] {
        if (pumped && pump_) pump_();
        return clock_.TickCount();
    };

    const std::int32_t t0 = clock_.TickCount();
    double target = static_cast<double>(ms) + static_cast<double>(t0);

    const bool signChange = target > 2147483647.0;
    if (signChange) {
        // The signed reading changes sign before the target is reached.
        for (;;) {
            const std::int32_t now = read();
            if (now < 0) break;
            clock_.SleepMs(SleepFor(2147483647.0 - now, slice));
        }
        target -= 4294967296.0;
    }

    std::int32_t previous = t0;
    for (;;) {
        const std::int32_t now = read();
        if (!(target >= now)) return;
        // Without the correction the target is at most the top value; a
        // reading that has gone past the top without one above the target
        // (a late or coarse reading) is past it all the same.
        if (!signChange && previous >= 0 && now < 0) return;
        previous = now;
        clock_.SleepMs(SleepFor(target - now, slice));
    }
}

}  // namespace h8::serial
