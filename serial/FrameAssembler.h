#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace h8::serial {

// The most bytes a received frame keeps.
inline constexpr int kFrameBytes = 12001;
// The quiet time that ends a received frame.
inline constexpr std::int32_t kQuietMs = 170;

// Cuts the received byte stream into frames by the quiet-line rule: a frame
// ends when a look, made 170 ms or more after its last byte, finds nothing
// waiting.  Bytes a look finds waiting belong to the frame being collected,
// however late the look comes: they may have come during the quiet time,
// and only the look tells when the line was seen quiet.  Times are readings of
// the millisecond tick counter; differences are taken modulo 2^32, so the
// counter's sign change and run-over do not matter.  No clock, device or
// timer of its own: the caller says when bytes came and what time it is.
class FrameAssembler {
  public:
    // Called with each completed frame; the bytes are valid during the call.
    using FrameSink = std::function<void(std::span<const std::uint8_t> frame)>;
    explicit FrameAssembler(FrameSink sink);

    // Bytes found waiting and read at `atMs`: they go on the open frame, or
    // begin one.  A frame that reaches 12001 bytes is complete at once; the
    // bytes after it begin the next frame, so a line that never goes quiet
    // still yields frames.
    void Arrive(std::span<const std::uint8_t> bytes, std::int32_t atMs);

    // The open frame ends now with what it holds (the line is no longer
    // watched, so its quiet time cannot be seen).
    void Finish();

    // A read failed: the open frame is given up, nothing is reported.
    void ReadFailed();

    // A look at `nowMs` found nothing waiting: the open frame is complete if
    // the line has been quiet for 170 ms by then.
    void Expire(std::int32_t nowMs);

    // Milliseconds from `nowMs` until the open frame is due (0 when it is
    // already); nullopt when no frame is open.
    std::optional<std::int32_t> MsUntilDue(std::int32_t nowMs) const;

    std::int32_t OpenLength() const { return length_; }

  private:
    static std::int64_t Since(std::int32_t from, std::int32_t to);
    void Complete();

    FrameSink sink_;
    std::array<std::uint8_t, kFrameBytes> frame_{};
    std::int32_t length_ = 0;
    std::int32_t lastMs_ = 0;  // arrival of the last byte of the open frame
};

}  // namespace h8::serial
