#include "support/TestBroker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace h8::publish::test {

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

namespace {

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

TestBroker::TestBroker(std::string folder, std::string extraConfig)
    : folder_(std::move(folder)), extra_(std::move(extraConfig)) {
    config_ = folder_ + "/mosquitto.conf";
    WriteConfig(FreeLoopbackPort());
}

void TestBroker::WriteConfig(int port) {
    port_ = port;
    const passwd* me = ::getpwuid(::geteuid());
    std::ofstream conf(config_, std::ios::trunc);
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence true\n"
         << "persistence_location " << folder_ << "/\n"
         << "max_queued_messages 0\n"
         << "log_dest file " << folder_ << "/broker.log\n"
         << "log_type all\n"
         // Started as root, the broker would change to the user "mosquitto".
         << "user " << (me ? me->pw_name : "root") << "\n";
    if (extra_.empty()) conf << "allow_anonymous true\n";
    conf << extra_;
}

TestBroker::~TestBroker() {
    Stop();
}

bool TestBroker::Start() {
    if (pid_ > 0) return true;
    // Another test may take the free port before the first start binds it:
    // then another port, but never once the broker ran (clients know it).
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnce()) {
            started_ = true;
            return true;
        }
        if (started_) return false;
        WriteConfig(FreeLoopbackPort());
    }
    return false;
}

bool TestBroker::StartOnce() {
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its own complaints (running as root …) go to its log, not the test's.
        const int log =
            ::open((folder_ + "/broker.stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execlp("mosquitto", "mosquitto", "-c", config_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (Accepts(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

void TestBroker::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string TestBroker::Log() const {
    std::ifstream in(folder_ + "/broker.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TestSubscriber::TestSubscriber(int port, std::string topicFilter, bool persistent,
                               const std::string& username, const std::string& password)
    : filter_(std::move(topicFilter)) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(persistent ? "h8-test-subscriber" : nullptr, !persistent, this);
    if (!username.empty()) mosquitto_username_pw_set(mosq_, username.c_str(), password.c_str());
    mosquitto_connect_callback_set(mosq_, &TestSubscriber::OnConnect);
    mosquitto_subscribe_callback_set(mosq_, &TestSubscriber::OnSubscribe);
    mosquitto_message_callback_set(mosq_, &TestSubscriber::OnMessage);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 10);
    mosquitto_loop_start(mosq_);
}

TestSubscriber::~TestSubscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

void TestSubscriber::OnConnect(mosquitto* mosq, void* self, int rc) {
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, static_cast<TestSubscriber*>(self)->filter_.c_str(), 1);
}

void TestSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard lock(s->mutex_);
    s->subscribed_ = true;
    s->changed_.notify_all();
}

void TestSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard lock(s->mutex_);
    s->received_.push_back(
        {m->topic,
         std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
         m->retain});
    s->changed_.notify_all();
}

bool TestSubscriber::WaitSubscribed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return subscribed_; });
}

std::vector<Received> TestSubscriber::WaitFor(const std::string& topic, std::size_t count,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const Received& r : received_) n += r.topic == topic;
        return n >= count;
    });
    return received_;
}

std::vector<Received> TestSubscriber::WaitUntil(
    const std::function<bool(const std::vector<Received>&)>& done,
    std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return done(received_); });
    return received_;
}

std::vector<Received> TestSubscriber::All() {
    std::lock_guard lock(mutex_);
    return received_;
}

unsigned long long SeqOf(const std::string& payload) {
    const auto at = payload.find("\"seq\":");
    if (at == std::string::npos) return 0;
    return std::stoull(payload.substr(at + 6));
}

}  // namespace h8::publish::test
