#include "serial/WatchedReceiver.h"

#include <algorithm>

#include "platform/MsClock.h"

namespace h8::serial {

WatchedReceiver::WatchedReceiver(SerialDevice& device, platform::MsClock& clock,
                                 ReceiverEvents events)
    : device_(device),
      clock_(clock),
      events_(std::move(events)),
      assembler_([this](std::span<const std::uint8_t> frame) {
          if (events_.frame) events_.frame(frame);
      }) {
    quietTimer_.setSingleShot(true);
    // The quiet time is the frame rule itself: a coarse timer would add up
    // to 5 % to every frame's delay.
    quietTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&quietTimer_, &QTimer::timeout, [this] { QuietTimeEnded(); });
}

WatchedReceiver::~WatchedReceiver() = default;

void WatchedReceiver::Attach(std::int32_t handle) {
    Detach();
    handle_ = handle;
    lost_ = false;
    failedReads_ = 0;
    watch_ = device_.Watch(
        handle, {[this] { BytesArrived(); }, [this] { Lost("hang-up or device removed"); }});
    if (watch_) watch_->SetEnabled(!paused_);
}

void WatchedReceiver::Detach() {
    // The port is about to close, for good or for new settings: what it
    // holds came before the close and is read, and the frame being
    // collected ends with it, as the quiet time would have ended it.  A line
    // not watched (paused, lost) is not read.
    if (watch_ && !paused_ && !lost_ && handle_ > 0) ReadWaiting();
    watch_.reset();
    quietTimer_.stop();
    assembler_.Finish();
    handle_ = 0;
}

void WatchedReceiver::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (watch_) watch_->SetEnabled(!paused && !lost_);
    if (paused) {
        quietTimer_.stop();
        // The line is not watched from here on, so its quiet time cannot be
        // seen: the frame ends with what has come, the bytes that wait for
        // it included.  With no frame open, bytes wait in the queue.
        if (assembler_.OpenLength() > 0 && !lost_ && handle_ > 0) ReadWaiting();
        assembler_.Finish();
    }
}

void WatchedReceiver::Lost(const std::string& reason) {
    if (lost_) return;
    lost_ = true;
    if (watch_) watch_->SetEnabled(false);
    quietTimer_.stop();
    // Nothing more can come on this port: the frame being collected ends
    // with what it holds, as the quiet time would have ended it.
    assembler_.Finish();
    if (events_.portLost) events_.portLost(reason);
}

void WatchedReceiver::BytesArrived() {
    if (paused_ || lost_ || handle_ <= 0) return;
    // Also when the quiet time is overdue (the thread was held up and this
    // wake-up runs before the quiet timer's): the bytes go on the frame.
    ReadWaiting();
    ArmQuietTimer();
}

void WatchedReceiver::QuietTimeEnded() {
    if (paused_ || lost_ || handle_ <= 0) return;
    // Bytes found waiting when the quiet time ends came during it, only not
    // yet seen: they belong to the frame, which goes on.
    if (!ReadWaiting()) assembler_.Expire(clock_.TickCount());
    ArmQuietTimer();
}

bool WatchedReceiver::ReadWaiting() {
    std::int32_t waiting = 0;
    if (!device_.BytesWaiting(handle_, waiting) || waiting <= 0) return false;

    // More than the read buffer holds is read by the next wake-up.
    const auto ask = static_cast<std::size_t>(std::min(waiting, kFrameBytes));
    std::int32_t got = 0;
    if (!device_.Read(handle_, std::span(readBuffer_.data(), ask), got)) {
        // The frame is given up; the error state is cleared for the next one.
        assembler_.ReadFailed();
        device_.BytesWaiting(handle_, waiting);
        if (++failedReads_ >= kReadFailuresForLoss) {
            Lost(std::to_string(failedReads_) + " reads in a row failed");
        }
        return false;
    }
    failedReads_ = 0;
    got = std::clamp(got, 0, static_cast<std::int32_t>(ask));
    if (got == 0) return false;
    assembler_.Arrive(std::span(readBuffer_.data(), static_cast<std::size_t>(got)),
                      clock_.TickCount());
    return true;
}

void WatchedReceiver::ArmQuietTimer() {
    const auto due = assembler_.MsUntilDue(clock_.TickCount());
    if (!due) {
        quietTimer_.stop();
        return;
    }
    quietTimer_.start(std::max(*due, 1));
}

}  // namespace h8::serial
