#include "viewer/RecordSource.h"

namespace h8::viewer {

using workbench::ReadOutcome;
using workbench::ReadStatus;

bool LostTheFile(ReadStatus status) {
    return status == ReadStatus::Replaced || status == ReadStatus::Shortened ||
           status == ReadStatus::Gone;
}

RecordSource::RecordSource() : record_(std::make_unique<workbench::Record>()) {}

ReadOutcome RecordSource::Open(const std::filesystem::path& path) {
    auto reader = std::make_unique<workbench::RecordReader>(path);
    auto record = std::make_unique<workbench::Record>();
    ReadOutcome out = reader->ReadAll(*record);
    if (out.status != ReadStatus::Ok) return out;
    path_ = path;
    reader_ = std::move(reader);
    record_ = std::move(record);
    intact_ = true;
    Rebuild();
    NoteTail(out);
    return out;
}

ReadOutcome RecordSource::Reload() {
    if (path_.empty()) return {};
    return Open(std::filesystem::path(path_));
}

ReadOutcome RecordSource::Poll() {
    if (!reader_ || !intact_) return {};
    if (tail_ >= kLongTailBytes) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path_, ec);
        if (!ec && size == sizeAtTail_) {
            ReadOutcome same;
            same.unfinishedBytes = tail_;
            return same;
        }
    }
    ReadOutcome out = reader_->ReadMore(*record_);
    NoteTail(out);
    // A read that failed (a lock held for a moment) is tried again next time.
    if (LostTheFile(out.status) || out.status == ReadStatus::NotARecord) {
        intact_ = false;
        return out;
    }
    if (out.newFrames > 0) {
        pyramid1_.Extend(record_->value1);
        pyramid2_.Extend(record_->value2);
    }
    return out;
}

void RecordSource::NoteTail(const ReadOutcome& out) {
    tail_ = out.unfinishedBytes;
    sizeAtTail_ = reader_ ? reader_->Offset() + tail_ : 0;
}

void RecordSource::Rebuild() {
    pyramid1_.Build(record_->value1);
    pyramid2_.Build(record_->value2);
}

}  // namespace h8::viewer
