#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AppendFile.h"

namespace h8::records {

// What the way out did with the lines still held: how many the file took at
// its last attempt, how many went to the rescue file, and the lines that no
// file took (in order, as they would have stood in the file).
struct HeldLinesOutcome {
    std::size_t appended = 0;
    std::string fileError;  // why the file refused the rest
    std::size_t rescued = 0;
    std::filesystem::path rescueFile;
    std::vector<std::string> rescueErrors;  // "<folder>: <reason>", one per folder tried
    std::string unwritten;
    std::size_t unwrittenCount = 0;
    std::uint64_t dropped = 0;  // over the bound while the fault lasted
};

// The lines for stderr that say where the held lines went (empty when no
// line was held or dropped): the file and the rescue file by their paths,
// and, should no file take them, the lines themselves.
std::string DescribeHeldLines(const HeldLinesOutcome& outcome, const std::filesystem::path& path);

// What an append did to the file's fault: a fault began with the first line
// held, and ended with the first line written after it.
enum class FaultChange { None, Began, Ended };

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
    ~HeldLineFile();
    HeldLineFile(HeldLineFile&&) noexcept;
    HeldLineFile& operator=(HeldLineFile&&) noexcept;

    // Appends the held lines and then `line`; true when all of them are in
    // the file, false when `line` was held (or dropped at the bound).
    bool Append(std::string line);
    // Append, told as the change it made to the fault: Began at the first
    // line held, Ended at the first written again afterwards.
    FaultChange AppendLine(std::string line);
    // True from a held line until the held lines and a new one are written.
    bool Faulted() const { return faulted_; }
    // One more attempt for the held lines alone (the way out); true when
    // none is left.
    bool WriteHeld();
    // The way out with nothing to lose: one more attempt for the held lines;
    // those the file still refuses go, whole and in order (after the header,
    // if any), to a new file "<stem>-rescued-<local time><extension>" in the
    // first of `rescueFolders` that takes all of them (a missing folder is
    // made).  Nothing is held afterwards, so a second call writes nothing.
    HeldLinesOutcome WriteHeldOrRescue(const std::vector<std::filesystem::path>& rescueFolders);

    const std::filesystem::path& Path() const { return path_; }
    std::size_t PendingLines() const { return pending_.size(); }
    std::uint64_t DroppedLines() const { return dropped_; }
    // Why the last failed attempt failed, as the platform says it.
    const std::string& LastError() const { return file_.Error(); }

  private:
    // Opens the file and writes the header and the held lines; true when
    // the file is open and nothing is held any more.
    bool OpenAndCatchUp();
    // A new file in `folder` holding all of `bytes`, or none at all.
    bool WriteRescueFile(const std::filesystem::path& folder, const std::string& bytes,
                         HeldLinesOutcome& outcome) const;

    std::filesystem::path path_;
    // Named once; opened and closed again for every append.
    platform::AppendFile file_;
    std::size_t maxPending_;
    std::string header_;
    std::deque<std::string> pending_;
    std::uint64_t dropped_ = 0;
    bool faulted_ = false;
};

}  // namespace h8::records
