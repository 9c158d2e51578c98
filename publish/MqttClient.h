#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "publish/ClientPlatform.h"
#include "publish/MqttSettings.h"
#include "publish/OutQueue.h"

struct mosquitto;

namespace h8::publish {

// How many messages wait while the broker is away: at four frames a second
// about 40 minutes of frames (some 1.5 MB).  Beyond it the oldest go.
inline constexpr std::size_t kQueueCapacity = 10'000;

// A publishing MQTT connection (libmosquitto) whose connecting, reading and
// keeping alive run on a thread of its own, so that nothing the broker or
// the network does can hold up the caller.  While connected, Publish writes
// the message to the socket at once (non-blocking; what the socket does not
// take the thread writes later); the thread reads the acknowledgements in
// batches, every two seconds, so that a frame costs no thread wake-up.  Every
// call into the library is made under one lock.  It only publishes: it
// never subscribes, and whatever arrives from the network is read by the
// library and dropped.  Retained <topic>/status is "online" after every
// connect and "offline" as the will and at Stop.  Connection losses are
// retried with a back-off from 250 ms to 5 s.
class MqttClient {
  public:
    // Told of connection changes and dropped messages, from the client's
    // thread, once per change (not once per retry).
    using Report = std::function<void(const std::string& line)>;

    struct Stats {
        bool connected = false;
        std::size_t queued = 0;  // not yet delivered, in flight included
        std::uint64_t dropped = 0;
        std::uint64_t connections = 0;  // successful connects so far
    };

    MqttClient(MqttSettings settings, std::optional<std::string> password, Report report,
               std::size_t queueCapacity = kQueueCapacity);
    // Stop().
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts the thread; the first connect is tried at once.  An empty
    // result, or why the client cannot run.
    std::string Start();

    // Queues a message under the base topic + `subtopic` ("/frame") at the
    // configured QoS, not retained.  Never blocks on the network; safe from
    // any thread.
    void Publish(std::string_view subtopic, std::string payload);

    // Delivers what is queued while a connection stands (up to `flushMs`),
    // publishes "offline", disconnects and joins the thread.
    void Stop(int flushMs = 1000);

    Stats GetStats() const;

  private:
    void Run();
    bool Connect(mosquitto*& mosq);
    // Runs one connection until it breaks or Stop; false on stop.
    void Serve(mosquitto* mosq);
    // Both with mutex_ held.
    void HandOver(mosquitto* mosq);
    void ApplyDelivered();
    void WaitForWake(int timeoutMs);
    void Say(const std::string& line) const;

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);

    const MqttSettings settings_;
    const std::optional<std::string> password_;
    const Report report_;
    const std::string statusTopic_;
    const std::string endpoint_;
    const std::string caPath_;  // caFile as the library opens it

    // Guards queue_, live_ and every library call on a connected client.
    mutable std::mutex mutex_;
    OutQueue queue_;
    mosquitto* live_ = nullptr;  // the connected client, for Publish
    bool overflowReported_ = false;

    SocketWaiter waiter_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> flushMs_{1000};
    std::atomic<bool> connected_{false};
    std::atomic<std::uint64_t> connections_{0};
    std::thread thread_;

    // Set from the library's callbacks, which run inside calls made under
    // mutex_ (or before the client is live, on the thread alone).
    int connackRc_ = -1;  // -1 while no CONNACK arrived
    std::vector<int> delivered_;
    // Only the client's thread touches these.
    bool troubleReported_ = false;
    std::uint64_t droppedAtOutage_ = 0;
};

}  // namespace h8::publish
