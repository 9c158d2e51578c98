#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "serial/SerialDevice.h"
#include "support/FakePortWatch.h"
#include "support/Fakes.h"

namespace h8::test {

// The one serial device under a test's control.  Names in `present` open
// (every name with `anyName`); bytes of `arrivals` reach the input queue once
// the clock has reached their time; writes fail or time out part-way as
// scripted; every call is logged by name so tests can tell which platform
// calls were made.
class FakeSerialDevice final : public serial::SerialDevice {
  public:
    struct Arrival {
        std::int32_t atMs;
        std::vector<std::uint8_t> bytes;
    };

    explicit FakeSerialDevice(FakeClock* clock = nullptr) : clock_(clock) {}

    std::int32_t Open(const std::string& name) override {
        log.push_back("Open");
        opened.push_back(name);
        if ((!anyName && present.count(name) == 0) || failOpens > 0) {
            if (failOpens > 0) --failOpens;
            return -1;
        }
        const std::int32_t h = nextHandle++;
        open.insert(h);
        return h;
    }
    bool SetQueueSizes(std::int32_t handle, std::int32_t inQueue, std::int32_t outQueue) override {
        log.push_back("SetQueueSizes");
        queueSizes = {inQueue, outQueue};
        return setupOk && open.count(handle) != 0;
    }
    bool GetLineSettings(std::int32_t handle, serial::LineSettings& settings) override {
        log.push_back("GetLineSettings");
        if (!getStateOk || open.count(handle) == 0) return false;
        settings = reported;
        return true;
    }
    bool SetLineSettings(std::int32_t handle, const serial::LineSettings& settings) override {
        log.push_back("SetLineSettings");
        applied.push_back(settings);
        return open.count(handle) != 0 && (!accept || accept(settings));
    }
    bool SetTimeouts(std::int32_t handle, const serial::Timeouts& t) override {
        log.push_back("SetTimeouts");
        timeouts.push_back(t);
        return open.count(handle) != 0;
    }
    bool BytesWaiting(std::int32_t handle, std::int32_t& inQueue) override {
        log.push_back("BytesWaiting");
        if (open.count(handle) == 0) return false;
        Deliver();
        inQueue = static_cast<std::int32_t>(pending.size());
        return true;
    }
    bool Read(std::int32_t handle, std::span<std::uint8_t> into, std::int32_t& read) override {
        const auto count = static_cast<std::int32_t>(into.size());
        std::uint8_t* const buffer = into.data();
        log.push_back("Read");
        readSizes.push_back(count);
        read = 0;
        if (open.count(handle) == 0) return false;
        if (failReadNumber == static_cast<int>(readSizes.size())) return false;
        if (readFailures > 0) {
            --readFailures;
            return false;
        }
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), pending.size());
        std::copy_n(pending.begin(), n, buffer);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        read = static_cast<std::int32_t>(n);
        return true;
    }
    bool Write(std::int32_t handle, std::span<const std::uint8_t> out,
               std::int32_t& written) override {
        const auto count = static_cast<std::int32_t>(out.size());
        const std::uint8_t* const bytes = out.data();
        log.push_back("Write");
        written = 0;
        if (open.count(handle) == 0) return false;
        if (writeFailures > 0) {
            --writeFailures;
            return false;
        }
        // A write that times out (the line held by XOFF) takes only part.
        written = count;
        if (!shortWrites.empty()) {
            written = std::min(count, shortWrites.front());
            shortWrites.pop_front();
        }
        sent.emplace_back(bytes, bytes + written);
        return true;
    }
    bool Close(std::int32_t handle) override {
        log.push_back("Close");
        closed.push_back(handle);
        if (!closeOk) return false;
        return open.erase(handle) == 1;
    }
    std::unique_ptr<serial::PortWatch> Watch(std::int32_t handle,
                                             serial::PortWatchEvents events) override {
        log.push_back("Watch");
        if (open.count(handle) == 0) return nullptr;
        return std::make_unique<FakePortWatch>(std::move(events), &watch);
    }

    // Bytes that wait in the input queue from now on.
    void Arrive(std::vector<std::uint8_t> bytes) {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
    }

    std::set<std::string> present;
    bool anyName = false;
    int failOpens = 0;  // attempts that fail even for a present name
    std::int32_t nextHandle = 7;
    std::set<std::int32_t> open;
    std::vector<std::string> opened;
    std::vector<std::string> log;

    bool setupOk = true;
    bool getStateOk = true;
    serial::LineSettings reported{};
    std::function<bool(const serial::LineSettings&)> accept;
    std::vector<serial::LineSettings> applied;
    std::vector<serial::Timeouts> timeouts;
    std::vector<std::int32_t> queueSizes;
    bool closeOk = true;
    std::vector<std::int32_t> closed;

    std::vector<Arrival> arrivals;  // in time order
    std::vector<std::uint8_t> pending;
    std::vector<std::int32_t> readSizes;
    int failReadNumber = 0;  // 1-based number of the Read that fails; 0 none
    int readFailures = 0;    // the next reads that fail

    FakePortWatch* watch = nullptr;  // the live watch, if any

    int writeFailures = 0;  // the next writes that fail
    // The counts the next writes take before they time out.
    std::deque<std::int32_t> shortWrites;
    std::vector<std::vector<std::uint8_t>> sent;  // what each write that succeeded took

  private:
    void Deliver() {
        if (clock_ == nullptr) return;
        while (!arrivals.empty() && arrivals.front().atMs <= clock_->now) {
            Arrive(arrivals.front().bytes);
            arrivals.erase(arrivals.begin());
        }
    }
    FakeClock* clock_;
};

}  // namespace h8::test
