#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "serial/CommLink.h"
#include "serial/SerialDevice.h"
#include "support/Fakes.h"

namespace h8::fuzz {

// A serial device whose input arrives in chunks at chosen times of a
// FakeClock, with one-shot driver faults on the way.  Any handle is
// accepted: the receive path is driven without opening (which would write
// the settings file).
class ChunkedPorts final : public serial::SerialDevice {
  public:
    enum class Fault : std::uint8_t {
        None,
        FailQueueQuery,  // the next BytesWaiting calls fail
        FailRead,        // the next Read fails
        OverReport,      // the next query reports more than is waiting
        ShortRead,       // the next Read hands out fewer bytes than asked
    };
    struct Event {
        std::uint32_t atMs = 0;  // since the start of the run
        std::vector<std::uint8_t> bytes;
        Fault fault = Fault::None;
        int amount = 0;
    };

    ChunkedPorts(test::FakeClock& clock, std::int32_t startTick)
        : clock_(clock), start_(startTick) {}

    std::uint32_t ElapsedMs() const { return static_cast<std::uint32_t>(clock_.now) - start_; }

    // Applies every event that is due by the clock.
    void Deliver() {
        while (next_ < events.size() && events[next_].atMs <= ElapsedMs()) {
            const Event& e = events[next_++];
            pending.insert(pending.end(), e.bytes.begin(), e.bytes.end());
            switch (e.fault) {
                case Fault::FailQueueQuery:
                    failQueries_ += e.amount;
                    break;
                case Fault::FailRead:
                    failRead_ = true;
                    break;
                case Fault::OverReport:
                    overReport_ = e.amount;
                    break;
                case Fault::ShortRead:
                    shortRead_ = e.amount;
                    break;
                case Fault::None:
                    break;
            }
        }
    }
    bool Done() const { return next_ >= events.size() && pending.empty(); }
    // Ms until the next event, or 0 when none is left.
    std::uint32_t NextEventMs() const { return next_ < events.size() ? events[next_].atMs : 0; }

    std::int32_t Open(const std::string&) override { return 0; }
    bool SetQueueSizes(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    bool GetLineSettings(std::int32_t, serial::LineSettings&) override { return true; }
    bool SetLineSettings(std::int32_t, const serial::LineSettings&) override { return true; }
    bool SetTimeouts(std::int32_t, const serial::Timeouts&) override { return true; }
    bool BytesWaiting(std::int32_t, std::int32_t& inQueue) override {
        Deliver();
        if (failQueries_ > 0) {
            --failQueries_;
            return false;
        }
        inQueue = static_cast<std::int32_t>(pending.size()) + overReport_;
        overReport_ = 0;
        return true;
    }
    bool Read(std::int32_t, std::span<std::uint8_t> into, std::int32_t& read) override {
        Deliver();
        // The link must never ask for more than its read buffer holds.
        if (into.size() > static_cast<std::size_t>(serial::kRxBufferSize)) std::abort();
        std::uint8_t* const buffer = into.data();
        const std::size_t count = into.size();
        read = 0;
        if (failRead_) {
            failRead_ = false;
            ++failedReads;
            return false;
        }
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), pending.size());
        if (shortRead_ > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(shortRead_));
        shortRead_ = 0;
        std::copy_n(pending.begin(), n, buffer);
        handedOut.insert(handedOut.end(), pending.begin(),
                         pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        read = static_cast<std::int32_t>(n);
        return true;
    }
    bool Write(std::int32_t, std::span<const std::uint8_t>, std::int32_t& written) override {
        written = 0;
        return false;
    }
    bool Close(std::int32_t) override { return true; }
    std::unique_ptr<serial::PortWatch> Watch(std::int32_t, serial::PortWatchEvents) override {
        return nullptr;  // driven by the clock, not by wake-ups
    }

    std::vector<Event> events;  // in time order
    std::deque<std::uint8_t> pending;
    std::vector<std::uint8_t> handedOut;  // every byte Read gave, in order
    int failedReads = 0;

  private:
    test::FakeClock& clock_;
    std::uint32_t start_;
    std::size_t next_ = 0;
    int failQueries_ = 0;
    bool failRead_ = false;
    std::int32_t overReport_ = 0;
    int shortRead_ = 0;
};

}  // namespace h8::fuzz
