#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "serial/SerialDevice.h"
#include "support/FakePortWatch.h"

namespace h8::test {

// A serial device under the test's control: every open succeeds, bytes the
// test queues are waiting to be read one burst at a time, and writes fail
// as scripted or are recorded.
class ScriptedPorts final : public serial::SerialDevice {
  public:
    std::int32_t Open(const std::string&) override { return kHandle; }
    bool SetQueueSizes(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    bool GetLineSettings(std::int32_t, serial::LineSettings& settings) override {
        settings = state;
        return true;
    }
    bool SetLineSettings(std::int32_t, const serial::LineSettings& settings) override {
        state = settings;
        return true;
    }
    bool SetTimeouts(std::int32_t, const serial::Timeouts&) override { return true; }
    bool BytesWaiting(std::int32_t, std::int32_t& inQueue) override {
        inQueue = bursts.empty() ? 0 : static_cast<std::int32_t>(bursts.front().size());
        return true;
    }
    bool Read(std::int32_t, std::span<std::uint8_t> into, std::int32_t& read) override {
        std::uint8_t* const buffer = into.data();
        const std::size_t count = into.size();
        read = 0;
        if (failReads || bursts.empty()) return false;
        auto& burst = bursts.front();
        const auto n = std::min<std::size_t>(burst.size(), static_cast<std::size_t>(count));
        std::copy_n(burst.begin(), n, buffer);
        read = static_cast<std::int32_t>(n);
        burst.erase(burst.begin(), burst.begin() + static_cast<std::ptrdiff_t>(n));
        if (burst.empty()) bursts.pop_front();
        return true;
    }
    bool Write(std::int32_t, std::span<const std::uint8_t> out, std::int32_t& written) override {
        const std::uint8_t* const bytes = out.data();
        const auto count = static_cast<std::int32_t>(out.size());
        ++writeAttempts;
        written = 0;
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        // A write that times out (the line held by XOFF) takes only part.
        written = count;
        if (!shortWrites.empty()) {
            written = std::min(count, shortWrites.front());
            shortWrites.pop_front();
        }
        writes.emplace_back(bytes, bytes + written);
        return true;
    }
    bool Close(std::int32_t) override { return true; }
    std::unique_ptr<serial::PortWatch> Watch(std::int32_t,
                                             serial::PortWatchEvents events) override {
        return std::make_unique<FakePortWatch>(std::move(events), &watch);
    }
    FakePortWatch* watch = nullptr;

    static constexpr std::int32_t kHandle = 7;
    serial::LineSettings state{};
    std::deque<std::vector<std::uint8_t>> bursts;  // what the controller sent
    bool failReads = false;
    int failWrites = 0;  // the next writes that fail
    // The counts the next writes take before they time out.
    std::deque<std::int32_t> shortWrites;
    int writeAttempts = 0;
    std::vector<std::vector<std::uint8_t>> writes;  // what each write that succeeded took
};

}  // namespace h8::test
