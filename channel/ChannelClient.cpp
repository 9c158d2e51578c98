#include "channel/ChannelClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#include "channel/ChannelName.h"

namespace h8::channel {

ChannelClient::ChannelClient() = default;
ChannelClient::~ChannelClient() = default;

bool ChannelClient::Connect(const std::filesystem::path& appDir, int timeoutMs) {
    socket_ = std::make_unique<QLocalSocket>();
    socket_->connectToServer(ChannelName(appDir));
    if (!socket_->waitForConnected(timeoutMs)) {
        socket_.reset();
        return false;
    }
    lines_ = {};
    replies_.clear();
    events_.clear();
    polled_.clear();
    polling_ = false;
    return true;
}

bool ChannelClient::Connected() const {
    return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

void ChannelClient::Disconnect() {
    if (!socket_) return;
    socket_->disconnectFromServer();
    if (socket_->state() != QLocalSocket::UnconnectedState) socket_->waitForDisconnected(1000);
    socket_.reset();
}

bool ChannelClient::ReadSome(int timeoutMs) {
    if (!Connected()) return false;
    if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(timeoutMs)) {
        return Connected();
    }
    const QByteArray bytes = socket_->readAll();
    lines_.Append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    while (auto line = lines_.Next()) {
        auto reply = ParseReply(*line);
        if (!reply) continue;
        if (polling_) {
            polled_.push_back(std::move(*reply));
        } else {
            (reply->event.empty() ? replies_ : events_).push_back(std::move(*reply));
        }
    }
    return true;
}

std::optional<Reply> ChannelClient::SendLine(const std::string& bytes, int timeoutMs) {
    if (!Connected()) return std::nullopt;
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket_->flush();
    QDeadlineTimer deadline(timeoutMs);
    while (replies_.empty()) {
        if (deadline.hasExpired()) return std::nullopt;
        if (!ReadSome(static_cast<int>(deadline.remainingTime()))) {
            if (replies_.empty()) return std::nullopt;
        }
    }
    Reply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

std::optional<Reply> ChannelClient::Send(const Request& request, int timeoutMs) {
    return SendLine(EncodeRequest(request), timeoutMs);
}

std::optional<Reply> ChannelClient::TakeEvent(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (events_.empty()) {
        if (!ReadSome(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) break;
    }
    if (events_.empty()) return std::nullopt;
    Reply event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool ChannelClient::Post(const Request& request) {
    if (!Connected()) return false;
    // From now on what comes is handed out by Poll, in order.
    polling_ = true;
    while (!replies_.empty()) {
        polled_.push_back(std::move(replies_.front()));
        replies_.pop_front();
    }
    const std::string bytes = EncodeRequest(request);
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket_->flush();
    return true;
}

std::optional<Reply> ChannelClient::Poll() {
    polling_ = true;
    while (!events_.empty()) {
        polled_.push_back(std::move(events_.front()));
        events_.pop_front();
    }
    if (polled_.empty()) ReadSome(0);
    if (polled_.empty()) return std::nullopt;
    Reply reply = std::move(polled_.front());
    polled_.pop_front();
    return reply;
}

}  // namespace h8::channel
