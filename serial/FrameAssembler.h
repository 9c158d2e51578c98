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
// is the bytes between two quiet periods of 170 ms.  Times are readings of
// the millisecond tick counter; differences are taken modulo 2^32, so the
// counter's sign change and run-over do not matter.  No clock, device or
// timer of its own: the caller says when bytes came and what time it is.
class FrameAssembler {
  public:
    // Called with each completed frame; the bytes are valid during the call.
    using FrameSink = std::function<void(std::span<const std::uint8_t> frame)>;
    explicit FrameAssembler(FrameSink sink);

    // Bytes read at `atMs`.  When the line had been quiet for 170 ms or more
    // before them, the open frame is complete first and they begin the next.
    // A frame that reaches 12001 bytes is complete at once; the bytes after
    // it begin the next frame, so a line that never goes quiet still yields
    // frames.
    void Arrive(std::span<const std::uint8_t> bytes, std::int32_t atMs);

    // Bytes found waiting at `atMs` by the look that ends a quiet time: they
    // came during it, so they belong to the open frame whatever the time.
    void Extend(std::span<const std::uint8_t> bytes, std::int32_t atMs);

    // The open frame ends now with what it holds (the line is no longer
    // watched, so its quiet time cannot be seen).
    void Finish();

    // A read failed: the open frame is given up, nothing is reported.
    void ReadFailed();

    // Completes the open frame if the line has been quiet for 170 ms by `nowMs`.
    void Expire(std::int32_t nowMs);

    // Milliseconds from `nowMs` until the open frame is due (0 when it is
    // already); nullopt when no frame is open.
    std::optional<std::int32_t> MsUntilDue(std::int32_t nowMs) const;

    std::int32_t OpenLength() const { return length_; }

  private:
    static std::int64_t Since(std::int32_t from, std::int32_t to);
    void Complete();
    void Append(std::span<const std::uint8_t> bytes, std::int32_t atMs);

    FrameSink sink_;
    std::array<std::uint8_t, kFrameBytes> frame_{};
    std::int32_t length_ = 0;
    std::int32_t lastMs_ = 0;  // arrival of the last byte of the open frame
};

}  // namespace h8::serial
