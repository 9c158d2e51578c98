/*
 * Carries messages from the callers of Publish to an MQTT broker through a bounded queue and one
 * network thread. Run makes a fresh library client for each attempt, Connect prepares it and Serve
 * drives its socket until it breaks or Stop is called. Publish fills the queue and, while live_ is
 * set, hands messages to the library itself; acknowledgements come back through OnPublish into
 * delivered_, and ApplyDelivered passes them on to the queue. The caller and the thread meet at
 * mutex_, which guards the queue and live_, so live_ must be cleared before Run destroys the
 * client it points to.
 */
#include "publish/MqttClient.h"

#include <mosquitto.h>

#include <chrono>

#include "publish/MqttMessages.h"

namespace h8::publish {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeepAliveSeconds = 10;
// A CONNACK that has not come by then will not come.
constexpr auto kConnackTimeout = std::chrono::seconds(10);
constexpr int kFirstRetryMs = 250;
constexpr int kLastRetryMs = 5000;
// Messages handed to the library but not yet acknowledged, per connection.
constexpr std::size_t kWindow = 100;
constexpr int kPollMs = 500;
// Acknowledgements wait in the socket this long and are read together: at
// four frames a second some eight of them, one wake-up instead of eight.
constexpr auto kReadInterval = std::chrono::seconds(2);

int MsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// For MOSQ_ERR_ERRNO the reason is in errno, so the text has to be fetched before another call
// overwrites it.
std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return LibraryErrorText();
    return mosquitto_strerror(rc);
}

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

// The later initialisers read the member settings_, not the moved-from parameter. This relies on
// settings_ being declared before them in the class.
MqttClient::MqttClient(MqttSettings settings, std::optional<std::string> password, Report report,
                       std::size_t queueCapacity)
    : settings_(std::move(settings)),
      password_(std::move(password)),
      report_(std::move(report)),
      statusTopic_(StatusTopic(settings_.topic)),
      endpoint_(settings_.host + ":" + std::to_string(settings_.port)),
      caPath_(LibraryFilePath(settings_.caFile)),
      queue_(queueCapacity) {}

// The thread uses this object's members, so it must be joined before they are destroyed. After an
// earlier Stop this does nothing.
MqttClient::~MqttClient() {
    Stop();
}

std::string MqttClient::Start() {
    // A second Start while the thread exists changes nothing and reports success.
    if (thread_.joinable()) return {};
    InitLibrary();
    // Checked before the thread exists, so an unreadable CA file is returned to the caller as an
    // error instead of being met again at every retry.
    if (!settings_.caFile.empty()) {
        if (const std::string why = UnreadableFile(settings_.caFile); !why.empty()) {
            return "MQTT publishing is off: the CA file " + settings_.caFile + " " + why;
        }
    }
    if (const std::string why = waiter_.Open(); !why.empty())
        return "MQTT publishing is off: " + why;
    thread_ = std::thread([this] { Run(); });
    return {};
}

void MqttClient::Publish(std::string_view subtopic, std::string payload) {
    OutMessage message{settings_.topic + std::string(subtopic), std::move(payload), settings_.qos,
                       false};
    bool sayFull = false;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // A true result from Push leads to the overflow report. The flag keeps it to one report
        // until the next successful connect clears it.
        if (queue_.Push(std::move(message)) && !overflowReported_) {
            overflowReported_ = true;
            sayFull = true;
        }
        // live_ is null while no connection stands; the message then just stays queued until Serve
        // hands it over after connecting.
        if (live_) {
            HandOver(live_);
            // The socket did not take it all: the thread writes the rest.  Or
            // half the window waits for acknowledgements: read them now.
            wake = mosquitto_want_write(live_) || queue_.InFlight() >= kWindow / 2;
        }
    }
    if (sayFull) {
        Say("MQTT: " + std::to_string(queue_.Capacity()) +
            " messages wait for the broker; from now on the oldest are dropped");
    }
    if (wake) waiter_.Wake();
}

void MqttClient::Stop(int flushMs) {
    if (!thread_.joinable()) return;
    // Set before stopping_, so that the thread, once it sees stopping_, reads the flush time meant
    // for this stop. The waiter is closed only after the join, as the thread may be waiting on it
    // until then.
    flushMs_ = flushMs;
    stopping_ = true;
    waiter_.Wake();
    thread_.join();
    waiter_.Close();
}

// Takes mutex_, which is not recursive, so it must not be called with the lock already held; Serve
// calls it before locking.
MqttClient::Stats MqttClient::GetStats() const {
    std::lock_guard lock(mutex_);
    return {connected_.load(), queue_.Size(), queue_.DroppedTotal(), connections_.load()};
}

void MqttClient::Say(const std::string& line) const {
    if (report_) report_(line);
}

void MqttClient::WaitForWake(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A wake-up alone does not end the pause: the loop waits out the remaining time unless
    // stopping_ is set.
    while (!stopping_) {
        waiter_.Wait(-1, false, false, MsUntil(deadline));
        if (Clock::now() >= deadline) return;
    }
}

// Only notes the broker's answer: 0 is accepted, above 0 refused. Serve acts on it once the
// library's read call has returned.
void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
    static_cast<MqttClient*>(self)->connackRc_ = rc;
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid) {
    // Called from inside library calls, some made with the queue locked:
    // remember now, apply after the call.
    static_cast<MqttClient*>(self)->delivered_.push_back(mid);
}

void MqttClient::ApplyDelivered() {
    for (const int mid : delivered_) queue_.Delivered(mid);
    delivered_.clear();
}

void MqttClient::Run() {
    NameClientThread();
    int retryMs = kFirstRetryMs;
    while (!stopping_) {
        mosquitto* mosq = nullptr;
        // Comparing this count after Serve shows whether the attempt ever got as far as a
        // connection.
        const std::uint64_t before = connections_;
        if (Connect(mosq)) Serve(mosq);
        // Connect may fail after making the client, so it is destroyed here whatever the outcome.
        if (mosq) mosquitto_destroy(mosq);
        connected_ = false;
        // Message ids belong to the client just destroyed. Left here, they could be taken for
        // messages of the next connection that got the same numbers.
        delivered_.clear();
        if (stopping_) break;
        // Doubled before the wait: a broker that never answers is retried after 500, 1000, 2000,
        // 4000 and then every 5000 ms. A connection that had stood is retried after 250 ms.
        retryMs = connections_ != before ? kFirstRetryMs : std::min(retryMs * 2, kLastRetryMs);
        WaitForWake(retryMs);
    }
}

bool MqttClient::Connect(mosquitto*& mosq) {
    // Without a configured id the library makes one up, which MQTT allows because the session is a
    // clean one.
    mosq = mosquitto_new(settings_.clientId.empty() ? nullptr : settings_.clientId.c_str(), true,
                         this);
    if (!mosq) {
        if (!troubleReported_) Say("MQTT: cannot make a client: " + ErrorText(MOSQ_ERR_ERRNO));
        troubleReported_ = true;
        return false;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // The same limit as HandOver's window; with a lower one the library would hold handed messages
    // back in a queue of its own.
    mosquitto_max_inflight_messages_set(mosq, kWindow);
    // The will travels inside the CONNECT packet, so it has to be set before connecting.
    mosquitto_will_set(mosq, statusTopic_.c_str(), static_cast<int>(kOffline.size()),
                       kOffline.data(), settings_.qos, true);
    if (!settings_.username.empty()) {
        mosquitto_username_pw_set(mosq, settings_.username.c_str(),
                                  password_ ? password_->c_str() : nullptr);
    }
    if (!settings_.caFile.empty()) {
        // The library gets caPath_, the form it can open, while the report names the file as
        // configured.
        const int rc = mosquitto_tls_set(mosq, caPath_.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            if (!troubleReported_) Say("MQTT: TLS with " + settings_.caFile + ": " + ErrorText(rc));
            troubleReported_ = true;
            return false;
        }
    }
    mosquitto_connect_callback_set(mosq, &MqttClient::OnConnect);
    mosquitto_publish_callback_set(mosq, &MqttClient::OnPublish);
    // Reset for each attempt; a 0 left from the last connection would make Serve believe this one
    // accepted.
    connackRc_ = -1;
    const int rc =
        mosquitto_connect_async(mosq, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (!troubleReported_) {
            Say("MQTT: cannot reach " + endpoint_ + " (" + ErrorText(rc) +
                "); retrying, messages wait");
        }
        troubleReported_ = true;
        return false;
    }
    return true;
}

void MqttClient::HandOver(mosquitto* mosq) {
    // Stops when the window is full or nothing is left to hand over. A message is marked only
    // after the library accepted it, so one that failed is still unhanded for the next connection.
    while (const OutMessage* m = queue_.NextToHand(kWindow)) {
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq, &mid, m->topic.c_str(), static_cast<int>(m->payload.size()),
                              m->payload.data(), m->qos, m->retain);
        if (rc != MOSQ_ERR_SUCCESS) break;  // the connection broke; the loop sees it
        queue_.MarkHanded(mid);
    }
}

void MqttClient::Serve(mosquitto* mosq) {
    const auto started = Clock::now();
    auto nextRead = started;
    std::optional<Clock::time_point> flushUntil;
    const auto lost = [this](const std::string& why) {
        if (!troubleReported_) Say("MQTT: " + why + "; retrying, messages wait");
        troubleReported_ = true;
    };
    // Off the stage for Publish before the client goes.
    const auto retire = [this] {
        std::lock_guard lock(mutex_);
        live_ = nullptr;
    };

    for (;;) {
        // On stop without a connection there is nobody to flush to, so Serve leaves at once.
        // Otherwise the deadline is fixed once, and the loop runs on as usual until the queue is
        // empty or the time is up.
        if (stopping_ && !flushUntil) {
            if (!connected_) return retire();
            flushUntil = Clock::now() + std::chrono::milliseconds(flushMs_.load());
        }
        if (flushUntil && (GetStats().queued == 0 || Clock::now() >= *flushUntil)) break;

        // Until connected, and while flushing, everything is read at once;
        // otherwise acknowledgements are read every two seconds.  A closed
        // connection is seen at once either way.
        const auto now = Clock::now();
        int sock = -1;
        bool wantWrite = false;
        bool windowHalfFull = false;
        {
            std::lock_guard lock(mutex_);
            sock = mosquitto_socket(mosq);
            wantWrite = mosquitto_want_write(mosq);
            windowHalfFull = queue_.InFlight() >= kWindow / 2;
        }
        // The library has already closed its socket, perhaps during a call made by Publish.
        if (sock < 0) {
            retire();
            return lost("connection to " + endpoint_ + " closed");
        }
        const bool readNow = !connected_ || flushUntil || now >= nextRead || windowHalfFull;
        // When nothing is to be read the wait lasts until the next read is due, at most about two
        // seconds. That is well inside the keep-alive, which mosquitto_loop_misc below looks
        // after.
        int timeoutMs = readNow ? kPollMs : MsUntil(nextRead) + 1;
        if (flushUntil) timeoutMs = std::min(timeoutMs, MsUntil(*flushUntil) + 1);
        const SocketWaiter::Ready ready = waiter_.Wait(sock, readNow, wantWrite, timeoutMs);

        std::unique_lock lock(mutex_);
        if (ready.socket) {
            const int rc = mosquitto_loop_read(mosq, 1);
            nextRead = Clock::now() + kReadInterval;
            // A refused connect can also come back as a read error. With connackRc_ above 0 it is
            // left to the branch below, which names the broker's reason.
            if (rc != MOSQ_ERR_SUCCESS && connackRc_ <= 0) {
                live_ = nullptr;
                lock.unlock();
                return lost("connection to " + endpoint_ + " lost (" + ErrorText(rc) + ")");
            }
        }
        // Applied before HandOver, so the places these acknowledgements free in the window are
        // filled in the same pass.
        ApplyDelivered();

        // True once per connection. The lock is held throughout and live_ is set last, so "online"
        // goes to the library ahead of any queued message.
        if (!connected_ && connackRc_ == 0) {
            connected_ = true;
            ++connections_;
            queue_.Restart();
            // DroppedTotal keeps growing, so the mark from the previous connect is subtracted: a
            // mark of 100 and a total of 120 report 20.
            const std::uint64_t dropped = queue_.DroppedTotal() - droppedAtOutage_;
            droppedAtOutage_ = queue_.DroppedTotal();
            overflowReported_ = false;
            mosquitto_publish(mosq, nullptr, statusTopic_.c_str(), static_cast<int>(kOnline.size()),
                              kOnline.data(), settings_.qos, true);
            live_ = mosq;
            if (troubleReported_ || connections_ == 1) {
                Say("MQTT: publishing to " + endpoint_ + " under " + settings_.topic);
            }
            if (dropped > 0) {
                Say("MQTT: " + std::to_string(dropped) +
                    " of the oldest messages were dropped while the broker was away");
            }
            troubleReported_ = false;
        } else if (connackRc_ > 0) {
            live_ = nullptr;
            if (!troubleReported_) {
                Say("MQTT: " + endpoint_ +
                    " refused the connection: " + mosquitto_connack_string(connackRc_));
            }
            troubleReported_ = true;
            return;
        }
        // Covers a broker that accepts the TCP connection but stays silent; the loop wakes at
        // least every kPollMs until connected.
        if (!connected_ && Clock::now() - started > kConnackTimeout) {
            lock.unlock();
            return lost(endpoint_ + " did not answer the connect");
        }

        if (connected_) HandOver(mosq);
        if (mosquitto_want_write(mosq)) {
            const int rc = mosquitto_loop_write(mosq, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                live_ = nullptr;
                lock.unlock();
                return lost("connection to " + endpoint_ + " lost (" + ErrorText(rc) + ")");
            }
        }
        // Writing can complete messages too: at QoS 0 the library calls OnPublish once the message
        // is sent.
        ApplyDelivered();
        const int rc = mosquitto_loop_misc(mosq);
        if (rc != MOSQ_ERR_SUCCESS) {
            live_ = nullptr;
            lock.unlock();
            return lost("connection to " + endpoint_ + " lost (" + ErrorText(rc) + ")");
        }
    }

    // Orderly end: the status says so before the broker would tell the will.
    std::lock_guard lock(mutex_);
    // From here Publish only queues. A proper disconnect makes the broker discard the will, so
    // "offline" is published explicitly first.
    live_ = nullptr;
    mosquitto_publish(mosq, nullptr, statusTopic_.c_str(), static_cast<int>(kOffline.size()),
                      kOffline.data(), settings_.qos, true);
    mosquitto_disconnect(mosq);
    // This time comes on top of flushMs, and is spent only while the library still has bytes to
    // write.
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    while (mosquitto_want_write(mosq) && Clock::now() < until) {
        const int sock = mosquitto_socket(mosq);
        if (sock < 0 || !waiter_.Wait(sock, false, true, MsUntil(until)).writable) break;
        if (mosquitto_loop_write(mosq, 1) != MOSQ_ERR_SUCCESS) break;
    }
}

}  // namespace h8::publish
