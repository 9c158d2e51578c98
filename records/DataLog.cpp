/*
 * Formats a pair of values as one text line and leaves writing, holding and rescuing to the
 * held-line file, which gets no header.
 */
#include "records/DataLog.h"

#include "settings/NumberText.h"

namespace h8::records {

std::string LogLine(std::int32_t value1, std::int32_t value2) {
    // Only the blank after each value is added here; a leading one has to come from NumberText.
    return settings::NumberText(value1) + " \t" + settings::NumberText(value2) + " \r\n";
}

DataLog::DataLog(std::filesystem::path path, std::size_t maxPending)
    : file_(std::move(path), maxPending) {}

FaultChange DataLog::AppendDataLog(std::int32_t value1, std::int32_t value2) {
    return file_.AppendLine(LogLine(value1, value2));
}

HeldLinesOutcome DataLog::WriteHeldLines(const std::vector<std::filesystem::path>& rescueFolders) {
    return file_.WriteHeldOrRescue(rescueFolders);
}

}  // namespace h8::records
