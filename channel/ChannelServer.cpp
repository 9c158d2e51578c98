#include "channel/ChannelServer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "channel/ChannelName.h"

namespace h8::channel {

ChannelServer::ChannelServer(Handle handle, Gone gone)
    : handle_(std::move(handle)), gone_(std::move(gone)) {}

ChannelServer::~ChannelServer() {
    // The sockets go with the server; nobody is told of them any more.
    gone_ = {};
    for (auto& [id, c] : connections_) {
        c.socket->disconnect(this);
        c.socket->abort();
        c.socket->deleteLater();
    }
    connections_.clear();
    if (server_) server_->close();
}

bool ChannelServer::Listen(const std::filesystem::path& appDir, QString* error) {
    const QString name = ChannelName(appDir);
    server_ = std::make_unique<QLocalServer>();
    // Owner only: a socket file of mode 0600 in a folder of the user's, and
    // on Windows a pipe whose ACL grants the user alone.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxConnections);
    // One monitor per folder holds the instance lock before it gets here:
    // a socket left over is a crashed monitor's.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        if (error) *error = server_->errorString();
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, this,
                     [this] { OnNewConnection(); });
    return true;
}

QString ChannelServer::ServerPath() const {
    return server_ ? server_->fullServerName() : QString();
}

void ChannelServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (static_cast<int>(connections_.size()) >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const int id = nextId_++;
        connections_[id].socket = socket;
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, id] { OnReadyRead(id); });
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, id] { Drop(id); });
    }
}

void ChannelServer::OnReadyRead(int id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    const QByteArray bytes = it->second.socket->readAll();
    it->second.lines.Append(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    for (;;) {
        // The handler may have dropped this connection (an abort it caused).
        it = connections_.find(id);
        if (it == connections_.end()) return;
        const auto line = it->second.lines.Next();
        if (!line) break;
        const ParsedRequest parsed = ParseRequest(*line);
        Reply reply;
        if (!parsed.request) {
            reply.reply = "error";
            reply.refused = "malformed";
            reply.reason = parsed.error;
        } else {
            reply = handle_(id, *parsed.request);
            if (reply.reply.empty()) reply.reply = RequestName(parsed.request->kind);
        }
        it = connections_.find(id);
        if (it == connections_.end()) return;
        const std::string text = EncodeReply(reply);
        it->second.socket->write(text.data(), static_cast<qint64>(text.size()));
    }
    if (it->second.lines.Overlong()) {
        Reply refused;
        refused.reply = "error";
        refused.refused = "too_long";
        refused.reason = "a message longer than " + std::to_string(kMaxMessageBytes) + " bytes";
        const std::string text = EncodeReply(refused);
        QLocalSocket* socket = it->second.socket;
        socket->write(text.data(), static_cast<qint64>(text.size()));
        socket->flush();
        socket->disconnectFromServer();
        Drop(id);
    }
}

void ChannelServer::Tell(int id, const Reply& event) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    const std::string text = EncodeReply(event);
    it->second.socket->write(text.data(), static_cast<qint64>(text.size()));
}

void ChannelServer::Drop(int id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    QLocalSocket* socket = it->second.socket;
    connections_.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    if (gone_) gone_(id);
}

}  // namespace h8::channel
