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
    const std::string line = LogLine(value1, value2);
    bool written = false;
    QFile file(path_);
    // Binary: the line carries its own CR LF.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        // Lines held from a fault go first, so the file keeps the order of arrival.
        while (!pending_.empty() && AppendWhole(file, pending_.front())) pending_.pop_front();
        written = pending_.empty() && AppendWhole(file, line);
        file.close();
    }
    if (written) {
        faulted_ = false;
        return;
    }
    if (pending_.size() < maxPending_) {
        pending_.push_back(line);
    } else {
        ++dropped_;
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
