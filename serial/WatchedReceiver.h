#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "serial/FrameAssembler.h"
#include "serial/FrameReceiver.h"
#include "serial/SerialDevice.h"

namespace h8::platform {
class MsClock;
}

namespace h8::serial {

// The event-driven receiver: the port's watch wakes it when bytes arrive,
// everything waiting is read at once into the frame being collected, and
// one single-shot timer, restarted with every arrival, looks again 170 ms
// after the last byte and ends the frame when it finds nothing waiting.  The thread never waits on
// the line.  A port that hangs up, or whose reads fail kReadFailuresForLoss times in a row, is
// reported lost once and read no more.
class WatchedReceiver final : public FrameReceiver {
  public:
    static constexpr int kReadFailuresForLoss = 3;

    // Starts paused.  `clock` stamps the arrivals.
    WatchedReceiver(SerialDevice& device, platform::MsClock& clock, ReceiverEvents events);
    ~WatchedReceiver() override;

    void Attach(std::int32_t handle) override;
    void Detach() override;
    // Pausing finishes a frame already being collected with what it holds.
    void SetPaused(bool paused) override;

    bool Paused() const { return paused_; }

  private:
    void BytesArrived();
    void QuietTimeEnded();
    // Reads what waits into the frame being collected; false when nothing
    // was read.
    bool ReadWaiting();
    void ArmQuietTimer();
    void Lost(const std::string& reason);

    SerialDevice& device_;
    platform::MsClock& clock_;
    ReceiverEvents events_;
    FrameAssembler assembler_;
    std::unique_ptr<PortWatch> watch_;
    QTimer quietTimer_;
    std::int32_t handle_ = 0;
    bool paused_ = true;
    bool lost_ = false;
    int failedReads_ = 0;  // in a row, on this port
    std::array<std::uint8_t, kFrameBytes> readBuffer_{};
};

}  // namespace h8::serial
