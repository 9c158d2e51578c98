#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

class QFile;

namespace h8::protocol {

// An append-only text file that loses no line.  The file is opened for
// appending and closed again for every write, and a line is written whole or
// not at all.  While appends fail, lines wait in memory, in order, and go out
// before the next line once the file takes writes again.  `header` (with its
// own line end), when given, is written first whenever the file is empty.
class HeldLineFile {
  public:
    static constexpr std::size_t kDefaultMaxPending = 100000;

    // `maxPending` bounds the lines held while the file cannot be written;
    // the oldest are kept, later ones are counted and dropped.
    explicit HeldLineFile(std::filesystem::path path, std::size_t maxPending = kDefaultMaxPending,
                          std::string header = {});

    // Appends the held lines and then `line`; true when all of them are in
    // the file, false when `line` was held (or dropped at the bound).
    bool Append(std::string line);
    // One more attempt for the held lines alone (the way out); true when
    // none is left.
    bool WriteHeld();

    const std::filesystem::path& Path() const { return path_; }
    std::size_t PendingLines() const { return pending_.size(); }
    std::uint64_t DroppedLines() const { return dropped_; }
    // Why the last failed attempt failed, as the platform says it.
    const std::string& LastError() const { return lastError_; }

  private:
    // Opens the file and writes the header and the held lines; true when
    // the file is open and nothing is held any more.
    bool OpenAndCatchUp(QFile& file);
    bool AppendWhole(QFile& file, const std::string& line);

    std::filesystem::path path_;
    std::size_t maxPending_;
    std::string header_;
    std::deque<std::string> pending_;
    std::uint64_t dropped_ = 0;
    std::string lastError_;
};

}  // namespace h8::protocol
