#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "serial/SerialPorts.h"

namespace h8::test {

// A serial device under the test's control: every open succeeds, bytes the
// test queues are waiting to be read one burst at a time, and writes fail
// as scripted or are recorded.
class ScriptedPorts final : public serial::SerialPorts {
  public:
    std::int32_t CreateFile(const std::string&) override { return kHandle; }
    bool SetupComm(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    bool GetCommState(std::int32_t, serial::LineSettings& settings) override {
        settings = state;
        return true;
    }
    bool SetCommState(std::int32_t, const serial::LineSettings& settings) override {
        state = settings;
        return true;
    }
    bool SetCommTimeouts(std::int32_t, const serial::Timeouts&) override { return true; }
    bool ClearCommError(std::int32_t, std::int32_t& inQueue) override {
        inQueue = bursts.empty() ? 0 : static_cast<std::int32_t>(bursts.front().size());
        return true;
    }
    bool ReadFile(std::int32_t, std::uint8_t* buffer, std::int32_t count,
                  std::int32_t& read) override {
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
    bool WriteFile(std::int32_t, const std::uint8_t* bytes, std::int32_t count,
                   std::int32_t& written) override {
        ++writeAttempts;
        written = 0;
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        writes.emplace_back(bytes, bytes + count);
        written = count;
        return true;
    }
    int CloseHandle(std::int32_t) override { return 1; }

    static constexpr std::int32_t kHandle = 7;
    serial::LineSettings state{};
    std::deque<std::vector<std::uint8_t>> bursts;  // what the controller sent
    bool failReads = false;
    int failWrites = 0;  // the next writes that fail
    int writeAttempts = 0;
    std::vector<std::vector<std::uint8_t>> writes;  // the writes that succeeded
};

}  // namespace h8::test
