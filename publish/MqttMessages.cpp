#include "publish/MqttMessages.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace h8::publish {
namespace {

template <typename Integer>
void AppendInt(std::string& out, Integer value) {
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    out.append(text, end);
}

}  // namespace

std::string FrameTopic(std::string_view base) {
    return std::string(base) + "/frame";
}
std::string SetTopic(std::string_view base) {
    return std::string(base) + "/set";
}
std::string StatusTopic(std::string_view base) {
    return std::string(base) + "/status";
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) value = 0;  // -0 as typed: the number 0, as in ddd.csv
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    return std::string(text, end);
}

std::string FrameJson(std::uint64_t seq, std::string_view time, std::int32_t value1,
                      std::int32_t value2, std::span<const std::uint8_t> bytes) {
    std::string json;
    json.reserve(96 + bytes.size() * 2);
    json += "{\"seq\":";
    AppendInt(json, seq);
    json += ",\"time\":\"";
    json += time;
    json += "\",\"value1\":";
    AppendInt(json, value1);
    json += ",\"value2\":";
    AppendInt(json, value2);
    json += ",\"bytes\":\"";
    json += HexBytes(bytes);
    json += "\"}";
    return json;
}

std::string SetJson(std::uint64_t seq, std::string_view time, const std::array<double, 4>& values,
                    std::span<const std::uint8_t> frame, std::string_view source) {
    static constexpr const char* kNames[4] = {"Ts", "Ps", "Is", "Ds"};
    std::string json = "{\"seq\":";
    AppendInt(json, seq);
    json += ",\"time\":\"";
    json += time;
    json += '"';
    if (!source.empty()) {
        json += ",\"source\":\"";
        json += source;
        json += '"';
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        json += ",\"";
        json += kNames[i];
        json += "\":";
        json += JsonNumber(values[i]);
    }
    json += ",\"bytes\":\"";
    json += HexBytes(frame);
    json += "\"}";
    return json;
}

}  // namespace h8::publish
