#include "serial/CommLink.h"

#include "serial/LineRules.h"

namespace h8::serial {

std::string ComPortName(int index) {
    if (index >= 0 && index <= 8) return "com" + std::to_string(index + 1);
    if (index >= 9 && index <= 28) return "\\\\.\\com" + std::to_string(index + 1);
    return {};
}

CommLink::CommLink(SerialDevice& device, std::unique_ptr<FrameReceiver> receiver)
    : device_(device), receiver_(std::move(receiver)) {
    if (receiver_) receiver_->SetPaused(true);
}

// The receiver goes with the link, without detaching: a frame it still
// collects is not reported to an owner that is going too.
CommLink::~CommLink() = default;

OpenResult CommLink::Open(const CommSettings& settings) {
    if (portOpen_) return OpenResult::AlreadyOpen;

    // An index outside the table keeps the name of the previous attempt.
    const std::string name = ComPortName(settings.comPort);
    if (!name.empty()) deviceName_ = name;

    hCommDev_ = device_.Open(deviceName_);
    if (hCommDev_ <= 0) return OpenResult::DeviceMissing;

    if (!device_.SetQueueSizes(hCommDev_, kInputQueueBytes, kOutputQueueBytes)) {
        device_.Close(hCommDev_);
        return OpenResult::QueuesRefused;
    }

    // A failed read of the state leaves the record of the last open.
    LineSettings reported = dcb_;
    if (device_.GetLineSettings(hCommDev_, reported)) dcb_ = reported;
    dcb_ = ChangeLineSettings(settings, dcb_);

    if (!device_.SetLineSettings(hCommDev_, dcb_)) {
        device_.Close(hCommDev_);
        return OpenResult::LineRefused;
    }

    device_.SetTimeouts(hCommDev_, PortTimeouts());
    portOpen_ = true;
    if (receiver_) receiver_->Attach(hCommDev_);
    return OpenResult::Opened;
}

bool CommLink::Close(FailedClose onFailure) {
    if (!portOpen_) return true;
    if (receiver_) receiver_->Detach();
    if (device_.Close(hCommDev_)) {
        portOpen_ = false;
        return true;
    }
    if (onFailure == FailedClose::CountClosed) {
        portOpen_ = false;
    } else if (receiver_) {
        // Still counted open, so still received from.
        receiver_->Attach(hCommDev_);
    }
    return false;
}

bool CommLink::Write(std::span<const std::uint8_t> bytes, std::int32_t& written) {
    written = 0;
    return device_.Write(hCommDev_, bytes, written);
}

void CommLink::SetReceivePaused(bool paused) {
    receivePaused_ = paused;
    if (receiver_) receiver_->SetPaused(paused);
}

}  // namespace h8::serial
