#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"
#include "settings/NumberText.h"

namespace h8::publish {

// The three topics under the base topic.
std::string FrameTopic(std::string_view base);
std::string SetTopic(std::string_view base);
std::string StatusTopic(std::string_view base);

// The retained payloads of the status topic; "offline" is also the will.
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

using platform::IsoLocalTime;
using settings::HexBytes;

// A number as JSON writes it: the shortest text that reads back as the same
// double; null for infinities and NaN, which JSON cannot hold.
std::string JsonNumber(double value);

// One received frame:
// {"seq":1,"time":"…","value1":1234,"value2":567,"bytes":"0204D20237"}
std::string FrameJson(std::uint64_t seq, std::string_view time, std::int32_t value1,
                      std::int32_t value2, std::span<const std::uint8_t> bytes);

// One parameter frame sent by 設定: the set temperature and the P, I and D
// gains as the boxes denoted them, and the 16 bytes that went out.
// {"seq":1,"time":"…","Ts":200,"Ps":0.008,"Is":1e-05,"Ds":0,"bytes":"…"}
// A 設定 a request caused names it after the time ("source":"step_test");
// the source is a word of the monitor's own, never quoted.
std::string SetJson(std::uint64_t seq, std::string_view time, const std::array<double, 4>& values,
                    std::span<const std::uint8_t> frame, std::string_view source = {});

}  // namespace h8::publish
