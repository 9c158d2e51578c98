#pragma once

#include <QString>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "channel/ChannelMessages.h"

class QLocalSocket;

namespace h8::channel {

// The requester's end of the channel (h8view): connects to the monitor of a
// folder, sends a request and waits for its reply; the events the monitor
// tells meanwhile are kept for TakeEvent.
class ChannelClient {
  public:
    ChannelClient();
    ~ChannelClient();

    // False when no monitor of `appDir` runs for this user.
    bool Connect(const std::filesystem::path& appDir, int timeoutMs = 1000);
    bool Connected() const;
    void Disconnect();

    // The reply, or nullopt when the monitor did not answer in time or the
    // connection went away.
    std::optional<Reply> Send(const Request& request, int timeoutMs = 2000);
    // The raw line, for tests of what the monitor takes.
    std::optional<Reply> SendLine(const std::string& bytes, int timeoutMs = 2000);

    // Waits up to `timeoutMs` for an event of the monitor's.
    std::optional<Reply> TakeEvent(int timeoutMs = 0);

    // For a window that must not wait: Post writes the request and returns;
    // Poll hands out what has come since (replies and events alike, in the
    // order they came), nothing when there is nothing yet.  A reply that
    // waits on the operator (start_test) comes back this way.  Once either
    // is used, Send and TakeEvent find nothing more: keep to one way.
    bool Post(const Request& request);
    std::optional<Reply> Poll();

  private:
    // Reads what has come; false when the connection went away.
    bool ReadSome(int timeoutMs);

    std::unique_ptr<QLocalSocket> socket_;
    LineSplitter lines_;
    std::deque<Reply> replies_;
    std::deque<Reply> events_;
    std::deque<Reply> polled_;
    bool polling_ = false;
};

}  // namespace h8::channel
