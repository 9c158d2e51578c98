#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

class QFile;

namespace h8::platform {
class OperatorPrompt;
}

namespace h8::protocol {

// One line of ddd.dat: each value as its number text and one more blank,
// a TAB between them, CR LF at the end (1234, 567 -> " 1234 \t 567 \r\n").
std::string LogLine(std::int32_t value1, std::int32_t value2);

// The data log ddd.dat.  The file is opened for appending and closed again
// for every line and a line is written whole or not at all.  While appends
// fail, lines wait in memory, in order, and go out before the next line once
// the file takes writes again; the operator is told once per fault, without
// a modal box, so the monitoring never stops for it.
class DataLog {
  public:
    static constexpr std::size_t kDefaultMaxPending = 100000;

    // `maxPending` bounds the lines held while the file cannot be written;
    // the oldest are kept, later ones are counted and dropped.
    DataLog(std::filesystem::path path, platform::OperatorPrompt& prompt,
            std::size_t maxPending = kDefaultMaxPending);

    void AppendDataLog(std::int32_t value1, std::int32_t value2);

    const std::filesystem::path& Path() const { return path_; }
    std::size_t PendingLines() const { return pending_.size(); }
    std::uint64_t DroppedLines() const { return dropped_; }
    // True from a failed append until the waiting lines and a new one are written.
    bool Faulted() const { return faulted_; }

  private:
    static bool AppendWhole(QFile& file, const std::string& line);

    std::filesystem::path path_;
    platform::OperatorPrompt& prompt_;
    std::size_t maxPending_;
    std::deque<std::string> pending_;
    std::uint64_t dropped_ = 0;
    bool faulted_ = false;
};

}  // namespace h8::protocol
