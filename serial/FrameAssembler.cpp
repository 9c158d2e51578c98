#include "serial/FrameAssembler.h"

#include <algorithm>

namespace h8::serial {

FrameAssembler::FrameAssembler(FrameSink sink) : sink_(std::move(sink)) {}

std::int64_t FrameAssembler::Since(std::int32_t from, std::int32_t to) {
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(to) -
                                      static_cast<std::uint32_t>(from));
}

void FrameAssembler::Complete() {
    const std::int32_t n = length_;
    length_ = 0;
    if (sink_) sink_(std::span<const std::uint8_t>(frame_.data(), static_cast<std::size_t>(n)));
}

void FrameAssembler::Arrive(std::span<const std::uint8_t> bytes, std::int32_t atMs) {
    // No test of the time since the last byte: a look that comes late (the
    // thread held up) finds bytes that came during the quiet time too.
    while (!bytes.empty()) {
        const auto room = static_cast<std::size_t>(kFrameBytes - length_);
        const std::size_t take = std::min(room, bytes.size());
        std::copy_n(bytes.begin(), take, frame_.begin() + length_);
        length_ += static_cast<std::int32_t>(take);
        bytes = bytes.subspan(take);
        lastMs_ = atMs;
        if (length_ == kFrameBytes) Complete();
    }
}

void FrameAssembler::Finish() {
    if (length_ > 0) Complete();
}

void FrameAssembler::ReadFailed() {
    length_ = 0;
}

void FrameAssembler::Expire(std::int32_t nowMs) {
    if (length_ > 0 && MsUntilDue(nowMs) == 0) Complete();
}

std::optional<std::int32_t> FrameAssembler::MsUntilDue(std::int32_t nowMs) const {
    if (length_ == 0) return std::nullopt;
    const std::int64_t quiet = Since(lastMs_, nowMs);
    // A reading from before the last byte counts as no quiet time yet.
    if (quiet >= (1LL << 31)) return kQuietMs;
    return quiet >= kQuietMs ? 0 : static_cast<std::int32_t>(kQuietMs - quiet);
}

}  // namespace h8::serial
