#include "records/CsvRecord.h"

namespace h8::records {

const char* TestEventName(TestEvent event) {
    switch (event) {
        case TestEvent::Start:
            return csv_event::kTestStart.data();
        case TestEvent::Step:
            return csv_event::kTestStep.data();
        case TestEvent::End:
            return csv_event::kTestEnd.data();
        case TestEvent::Abort:
            return csv_event::kTestAbort.data();
    }
    return "test";
}

CsvRecord::CsvRecord(std::filesystem::path path, std::int64_t runStartMs, Diagnostic diagnostic,
                     std::size_t maxPending)
    : file_(std::move(path), maxPending, kCsvHeader),
      diagnostic_(std::move(diagnostic)),
      startMs_(runStartMs) {}

void CsvRecord::OnRunStart(const RecordStamp& at, const std::string& port) {
    Write(at, csv_event::kStart, {}, port);
}

void CsvRecord::OnFrame(const RecordStamp& at, const protocol::MonitorFrame& frame) {
    Write(at, csv_event::kFrame, {std::to_string(frame.value1), std::to_string(frame.value2)}, {});
}

namespace {

// The columns of a 設定 row: no frame values, then the four numbers.
std::vector<std::string> SetValues(const SentParams& params) {
    std::vector<std::string> values = {{}, {}};
    for (double v : params.values) values.push_back(CsvNumber(v));
    return values;
}

}  // namespace

void CsvRecord::OnParamsSent(const RecordStamp& at, const SentParams& params) {
    Write(at, csv_event::kSet, SetValues(params), params.source);
}

void CsvRecord::OnParamsShort(const RecordStamp& at, const SentParams& params,
                              std::int32_t written) {
    Write(at, csv_event::kSetShort, SetValues(params),
          params.source.empty() ? std::to_string(written)
                                : std::to_string(written) + " " + params.source);
}

void CsvRecord::OnPortLost(const RecordStamp& at, const std::string& port,
                           const std::string& reason) {
    Write(at, csv_event::kPortLost, {}, reason.empty() ? port : port + ": " + reason);
}

void CsvRecord::OnPortBack(const RecordStamp& at, const std::string& port) {
    Write(at, csv_event::kPortBack, {}, port);
}

void CsvRecord::OnTestEvent(const RecordStamp& at, TestEvent event, const std::string& detail) {
    Write(at, TestEventName(event), {}, detail);
}

void CsvRecord::OnPortClosed(const RecordStamp& at, const std::string& port) {
    Write(at, csv_event::kPortClosed, {}, port + std::string(kPortClosedReason));
}

void CsvRecord::OnPortOpened(const RecordStamp& at, const std::string& port) {
    Write(at, csv_event::kPortOpened, {}, port);
}

void CsvRecord::Write(const RecordStamp& at, std::string_view event,
                      std::vector<std::string> values, std::string detail) {
    std::vector<std::string> fields = {platform::IsoLocalTime(at.wall),
                                       SecondsText(at.monotonicMs - startMs_), std::string(event)};
    values.resize(6);
    for (auto& v : values) fields.push_back(std::move(v));
    fields.push_back(std::move(detail));

    const std::string path = file_.Path().string();
    switch (file_.AppendLine(CsvRow(fields))) {
        case FaultChange::Began:
            droppedAtFault_ = file_.DroppedLines();
            diagnostic_(path + ": cannot be written (" + file_.LastError() +
                        "); rows are held until it can");
            break;
        case FaultChange::Ended: {
            const std::uint64_t dropped = file_.DroppedLines() - droppedAtFault_;
            diagnostic_(path + ": written again, held rows caught up" +
                        (dropped > 0 ? "; " + std::to_string(dropped) +
                                           " rows beyond the holding bound were lost"
                                     : std::string()));
            break;
        }
        case FaultChange::None:
            break;
    }
}

HeldLinesOutcome CsvRecord::WriteHeldLines(
    const std::vector<std::filesystem::path>& rescueFolders) {
    return file_.WriteHeldOrRescue(rescueFolders);
}

}  // namespace h8::records
