#include "records/CsvRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace h8::records {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvField(fields[i]);
    }
    row += "\r\n";
    return row;
}

std::string SecondsText(std::int64_t ms) {
    const char* sign = ms < 0 ? "-" : "";
    const std::uint64_t magnitude =
        ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%03llu", sign,
                  static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned long long>(magnitude % 1000));
    return text;
}

std::string CsvNumber(double value) {
    // -0 (typed as such) is the number 0; a sign on it only confuses readers.
    if (value == 0) value = 0;
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

CsvRecord::CsvRecord(std::filesystem::path path, std::int64_t runStartMs, Diagnostic diagnostic,
                     std::size_t maxPending)
    : file_(std::move(path), maxPending, kCsvHeader),
      diagnostic_(std::move(diagnostic)),
      startMs_(runStartMs) {}

void CsvRecord::OnRunStart(const RecordStamp& at, const std::string& port) {
    Write(at, "start", {}, port);
}

void CsvRecord::OnFrame(const RecordStamp& at, const protocol::MonitorFrame& frame) {
    Write(at, "frame", {std::to_string(frame.value1), std::to_string(frame.value2)}, {});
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
    Write(at, "set", SetValues(params), {});
}

void CsvRecord::OnParamsShort(const RecordStamp& at, const SentParams& params,
                              std::int32_t written) {
    Write(at, "set_short", SetValues(params), std::to_string(written));
}

void CsvRecord::OnPortLost(const RecordStamp& at, const std::string& port,
                           const std::string& reason) {
    Write(at, "port_lost", {}, reason.empty() ? port : port + ": " + reason);
}

void CsvRecord::OnPortBack(const RecordStamp& at, const std::string& port) {
    Write(at, "port_back", {}, port);
}

void CsvRecord::OnPortClosed(const RecordStamp& at, const std::string& port) {
    Write(at, "port_closed", {}, port + ": new line settings");
}

void CsvRecord::OnPortOpened(const RecordStamp& at, const std::string& port) {
    Write(at, "port_opened", {}, port);
}

void CsvRecord::Write(const RecordStamp& at, const char* event, std::vector<std::string> values,
                      std::string detail) {
    std::vector<std::string> fields = {platform::IsoLocalTime(at.wall),
                                       SecondsText(at.monotonicMs - startMs_), event};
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
