#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocalTime.h"
#include "records/HeldLineFile.h"
#include "records/RecordFormat.h"
#include "records/RecordSink.h"

namespace h8::records {

// The timestamped record ddd.csv, in the format of RecordFormat.h.

// Writes the record through a HeldLineFile (rows held while the file cannot
// be written, whole rows only).  A fault of ddd.csv is its own business: it is
// told as one line through `diagnostic` (stderr in the program) when it
// starts and one when it is over, never in a box.
class CsvRecord final : public StampedRecordSink {
  public:
    using Diagnostic = std::function<void(const std::string& line)>;

    // The run's seconds count from `runStartMs` (of the stamps' monotonic count).
    CsvRecord(std::filesystem::path path, std::int64_t runStartMs, Diagnostic diagnostic,
              std::size_t maxPending = HeldLineFile::kDefaultMaxPending);

    // The first row of a run, naming the port it watches.
    void OnRunStart(const RecordStamp& at, const std::string& port);
    void OnFrame(const RecordStamp& at, const protocol::MonitorFrame& frame) override;
    void OnParamsSent(const RecordStamp& at, const SentParams& params) override;
    void OnParamsShort(const RecordStamp& at, const SentParams& params,
                       std::int32_t written) override;
    void OnPortLost(const RecordStamp& at, const std::string& port,
                    const std::string& reason) override;
    void OnPortBack(const RecordStamp& at, const std::string& port) override;
    void OnTestEvent(const RecordStamp& at, TestEvent event, const std::string& detail) override;
    void OnPortClosed(const RecordStamp& at, const std::string& port) override;
    void OnPortOpened(const RecordStamp& at, const std::string& port) override;

    // The way out: the held rows go to ddd.csv, or (after the header) to a
    // rescue file in the first of `rescueFolders` that takes them, as
    // HeldLineFile::WriteHeldOrRescue does for ddd.dat.
    HeldLinesOutcome WriteHeldLines(const std::vector<std::filesystem::path>& rescueFolders);

    const HeldLineFile& File() const { return file_; }
    bool Faulted() const { return file_.Faulted(); }

  private:
    void Write(const RecordStamp& at, std::string_view event, std::vector<std::string> values,
               std::string detail);

    HeldLineFile file_;
    Diagnostic diagnostic_;
    std::int64_t startMs_;
    std::uint64_t droppedAtFault_ = 0;
};

}  // namespace h8::records
