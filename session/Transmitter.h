#pragma once

#include <cstdint>
#include <span>

namespace h8::platform {
class OperatorPrompt;
}
namespace h8::serial {
class CommLink;
}

namespace h8::session {

class PortOpener;

// How SendBytes ended.
enum class SendOutcome {
    Sent,     // handed to the port
    Dropped,  // not sent: transmissions are inhibited, or the operator chose Ignore
    // The operator chose Abort: the port has been closed, and the program
    // ends (ExitStatus::TransmitAbandoned) without saving.
    Abandoned,
};

// SendBytes with the operator's say when a write fails: Abort closes the
// port and gives the outcome that ends the program, Retry writes the whole
// block again, Ignore drops this and every later block until the settings
// are accepted again (NextSendStep decides).
class Transmitter {
  public:
    Transmitter(serial::CommLink& link, PortOpener& opener, platform::OperatorPrompt& prompt);

    // `written`, when given, gets the count of bytes the port took: the
    // whole block, fewer when the write timed out (the line held by flow
    // control), 0 unless the block was sent.
    SendOutcome SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written = nullptr);

    bool TxInhibit() const { return txInhibit_; }
    // New line settings were accepted: blocks are sent again.
    void SettingsAccepted() { txInhibit_ = false; }

  private:
    serial::CommLink& link_;
    PortOpener& opener_;
    platform::OperatorPrompt& prompt_;
    bool txInhibit_ = false;
};

}  // namespace h8::session
