#pragma once

#include <cstdint>
#include <span>

namespace h8::platform {
class OperatorPrompt;
class ProcessExit;
}  // namespace h8::platform

namespace h8::serial {

class CommLink;
class PortOpener;

// SendBytes with the operator's say when a write fails: Abort closes the
// port and ends the program, Retry writes the whole block again, Ignore
// drops this and every later block until the settings are accepted again.
class Transmitter {
  public:
    Transmitter(CommLink& link, PortOpener& opener, platform::OperatorPrompt& prompt,
                platform::ProcessExit& exit);

    // True when the block was handed to the port; false when it was dropped
    // (inhibited or the operator chose Ignore).  `written`, when given, gets
    // the count of bytes the port took: the whole block, fewer when the
    // write timed out (the line held by flow control), 0 when dropped.
    bool SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written = nullptr);

    bool TxInhibit() const { return txInhibit_; }
    // New line settings were accepted: blocks are sent again.
    void SettingsAccepted() { txInhibit_ = false; }

  private:
    CommLink& link_;
    PortOpener& opener_;
    platform::OperatorPrompt& prompt_;
    platform::ProcessExit& exit_;
    bool txInhibit_ = false;
};

}  // namespace h8::serial
