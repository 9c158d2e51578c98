#pragma once

#include <cstdint>
#include <functional>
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
// are accepted again (NextSendStep decides).  A write that timed out before
// the whole block went out (the line held by flow control, XOFF) is told
// and asked about as a failed one, with a diagnostic line saying how much
// went out.
class Transmitter {
  public:
    // Told of each write cut short by the time-out, with the count of bytes
    // the port took, before the operator is asked.
    using ShortWrite = std::function<void(std::int32_t written)>;

    Transmitter(serial::CommLink& link, PortOpener& opener, platform::OperatorPrompt& prompt);

    // `written`, when given, gets the count of bytes the port took: the
    // whole block when Sent, else 0.
    SendOutcome SendBytes(std::span<const std::uint8_t> bytes, std::int32_t* written = nullptr,
                          const ShortWrite& onShort = {});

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
