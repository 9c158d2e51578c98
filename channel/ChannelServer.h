#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "channel/ChannelMessages.h"

class QLocalServer;
class QLocalSocket;

namespace h8::channel {

// The monitor's end of the channel: a QLocalServer only the same user may
// connect to, one request a line, one reply a line.  A malformed line gets
// an error reply; an overlong one closes its connection.  Nothing here
// decides: `handle` answers each request.
class ChannelServer final : public QObject {
  public:
    // The reply line to a request from connection `id` (without its LF).
    using Handle = std::function<Reply(int id, const Request& request)>;
    // A connection went away (closed, dropped, or closed for an overlong line).
    using Gone = std::function<void(int id)>;

    ChannelServer(Handle handle, Gone gone);
    ~ChannelServer() override;

    // Listens on ChannelName(appDir); false with `error` when it cannot.
    bool Listen(const std::filesystem::path& appDir, QString* error = nullptr);
    QString ServerPath() const;
    // Tells connection `id` an event (nothing when it has gone).
    void Tell(int id, const Reply& event);
    int ConnectionCount() const { return static_cast<int>(connections_.size()); }

    static constexpr int kMaxConnections = 8;

  private:
    struct Connection {
        QLocalSocket* socket = nullptr;
        LineSplitter lines;
    };
    void OnNewConnection();
    void OnReadyRead(int id);
    void Drop(int id);

    Handle handle_;
    Gone gone_;
    std::unique_ptr<QLocalServer> server_;
    std::map<int, Connection> connections_;
    int nextId_ = 1;
};

}  // namespace h8::channel
