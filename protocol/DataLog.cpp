/*
 * Turns value pairs into text lines and appends them through file_, telling the operator when
 * appending starts to fail. faulted_ carries that state between calls, so a run of failures gives
 * one notice.
 */
#include "protocol/DataLog.h"

#include <QString>

#include "platform/OperatorPrompt.h"
#include "protocol/Messages.h"
#include "settings/NumberText.h"

namespace h8::protocol {

std::string LogLine(std::int32_t value1, std::int32_t value2) {
    return settings::NumberText(value1) + " \t" + settings::NumberText(value2) + " \r\n";
}

DataLog::DataLog(std::filesystem::path path, platform::OperatorPrompt& prompt,
                 std::size_t maxPending)
    : file_(std::move(path), maxPending), prompt_(prompt) {}

void DataLog::AppendDataLog(std::int32_t value1, std::int32_t value2) {
    if (file_.Append(LogLine(value1, value2))) {
        // A success re-arms the notice for the next fault.
        faulted_ = false;
        return;
    }
    if (!faulted_) {
        faulted_ = true;
        prompt_.Notify(QString::fromUtf8(kDataLogWriteFailed));
    }
}

HeldLinesOutcome DataLog::WriteHeldLines(const std::vector<std::filesystem::path>& rescueFolders) {
    // Leaves faulted_ as it is.
    return file_.WriteHeldOrRescue(rescueFolders);
}

}  // namespace h8::protocol
