#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "records/HeldLineFile.h"

namespace h8::records {

// One line of ddd.dat: each value as its number text and one more blank,
// a TAB between them, CR LF at the end (1234, 567 -> " 1234 \t 567 \r\n").
std::string LogLine(std::int32_t value1, std::int32_t value2);

// The data log ddd.dat, written through a HeldLineFile: no line is lost while
// the file cannot be written.  Each append says whether a fault began or
// ended, so that the operator can be told once per fault.
class DataLog {
  public:
    static constexpr std::size_t kDefaultMaxPending = HeldLineFile::kDefaultMaxPending;

    explicit DataLog(std::filesystem::path path, std::size_t maxPending = kDefaultMaxPending);

    FaultChange AppendDataLog(std::int32_t value1, std::int32_t value2);

    // For the way out: the held lines go to ddd.dat, or to a rescue file in
    // the first of `rescueFolders` that takes them (HeldLineFile::WriteHeldOrRescue).
    HeldLinesOutcome WriteHeldLines(const std::vector<std::filesystem::path>& rescueFolders);

    const std::filesystem::path& Path() const { return file_.Path(); }
    std::size_t PendingLines() const { return file_.PendingLines(); }
    std::uint64_t DroppedLines() const { return file_.DroppedLines(); }
    // True from a failed append until the waiting lines and a new one are written.
    bool Faulted() const { return file_.Faulted(); }

  private:
    HeldLineFile file_;
};

}  // namespace h8::records
