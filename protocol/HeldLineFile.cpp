#include "protocol/HeldLineFile.h"

#include <QFile>

namespace h8::protocol {

HeldLineFile::HeldLineFile(std::filesystem::path path, std::size_t maxPending, std::string header)
    : path_(std::move(path)), maxPending_(maxPending), header_(std::move(header)) {}

bool HeldLineFile::Append(std::string line) {
    QFile file(path_);
    const bool written = OpenAndCatchUp(file) && AppendWhole(file, line);
    file.close();
    if (written) return true;
    if (pending_.size() < maxPending_) {
        pending_.push_back(std::move(line));
    } else {
        ++dropped_;
    }
    return false;
}

bool HeldLineFile::WriteHeld() {
    if (pending_.empty()) return true;
    QFile file(path_);
    const bool caughtUp = OpenAndCatchUp(file);
    file.close();
    return caughtUp;
}

bool HeldLineFile::OpenAndCatchUp(QFile& file) {
    // Binary: every line carries its own line end.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        lastError_ = file.errorString().toStdString();
        return false;
    }
    if (!header_.empty() && file.size() == 0 && !AppendWhole(file, header_)) return false;
    // Lines held from a fault go first, so the file keeps the order of arrival.
    while (!pending_.empty() && AppendWhole(file, pending_.front())) pending_.pop_front();
    return pending_.empty();
}

bool HeldLineFile::AppendWhole(QFile& file, const std::string& line) {
    const qint64 before = file.size();
    const auto size = static_cast<qint64>(line.size());
    if (file.write(line.data(), size) == size) return true;
    lastError_ = file.errorString().toStdString();
    // A partial line would run into the next one: cut it off again.
    file.resize(before);
    return false;
}

}  // namespace h8::protocol
