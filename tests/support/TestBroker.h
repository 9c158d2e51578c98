#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace h8::publish::test {

// A loopback port nobody listens on at the time of the call.
int FreeLoopbackPort();

// A real mosquitto broker on a free loopback port, with persistence in its
// own folder so that a restart keeps the subscribers' sessions.
class TestBroker {
  public:
    // `extraConfig`: more lines for mosquitto.conf (a password file …).
    explicit TestBroker(std::string folder, std::string extraConfig = {});
    ~TestBroker();

    bool Start();  // on the same port every time; false if it did not come up
    void Stop();   // SIGTERM: the broker saves its sessions and ends
    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    std::string Log() const;

  private:
    void WriteConfig(int port);
    bool StartOnce();

    std::string folder_;
    std::string extra_;
    std::string config_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool started_ = false;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber on its own libmosquitto thread that keeps every message.
class TestSubscriber {
  public:
    // `persistent`: a session the broker keeps (and queues for) while this
    // subscriber is away, under the fixed client id.
    TestSubscriber(int port, std::string topicFilter, bool persistent = false,
                   const std::string& username = {}, const std::string& password = {});
    ~TestSubscriber();

    bool WaitSubscribed(std::chrono::milliseconds timeout);
    // Waits until `count` messages on `topic` arrived; all of them so far.
    std::vector<Received> WaitFor(const std::string& topic, std::size_t count,
                                  std::chrono::milliseconds timeout);
    std::vector<Received> All();
    // Waits until `done` holds for everything received so far.
    std::vector<Received> WaitUntil(const std::function<bool(const std::vector<Received>&)>& done,
                                    std::chrono::milliseconds timeout);

  private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m);

    std::string filter_;
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    bool subscribed_ = false;
};

// The "seq" of a JSON payload, 0 if it has none.
unsigned long long SeqOf(const std::string& payload);

}  // namespace h8::publish::test
