#include "protocol/DataLog.h"

#include <QFile>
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
    : path_(std::move(path)), prompt_(prompt), maxPending_(maxPending) {}

void DataLog::AppendDataLog(std::int32_t value1, std::int32_t value2) {
    if (pending_.size() < maxPending_) {
        pending_.push_back(LogLine(value1, value2));
    } else {
        ++dropped_;
    }
    WritePending();
}

void DataLog::WritePending() {
    QFile file(path_);
    // Binary: the line carries its own CR LF.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        while (!pending_.empty() && AppendWhole(file, pending_.front())) pending_.pop_front();
        file.close();
    }
    if (pending_.empty()) {
        faulted_ = false;
        return;
    }
    if (!faulted_) {
        faulted_ = true;
        prompt_.Notify(QString::fromUtf8(kDataLogWriteFailed));
    }
}

bool DataLog::AppendWhole(QFile& file, const std::string& line) {
    const qint64 before = file.size();
    const auto size = static_cast<qint64>(line.size());
    if (file.write(line.data(), size) == size) return true;
    // A partial line would run into the next one: cut it off again.
    file.resize(before);
    return false;
}

}  // namespace h8::protocol
