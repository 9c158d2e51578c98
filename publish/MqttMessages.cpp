#include "publish/MqttMessages.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace h8::publish {
namespace {

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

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

std::string IsoLocalTime(std::int64_t msSinceEpoch, int offsetSeconds) {
    const std::int64_t localMs = msSinceEpoch + std::int64_t{offsetSeconds} * 1000;
    const std::int64_t days = FloorDiv(localMs, 86'400'000);
    const std::int64_t msOfDay = localMs - days * 86'400'000;
    int year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", year, month,
                  day, static_cast<int>(msOfDay / 3'600'000),
                  static_cast<int>(msOfDay / 60'000 % 60), static_cast<int>(msOfDay / 1000 % 60),
                  static_cast<int>(msOfDay % 1000), offsetSeconds < 0 ? '-' : '+',
                  offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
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
                    std::span<const std::uint8_t> frame) {
    static constexpr const char* kNames[4] = {"Ts", "Ps", "Is", "Ds"};
    std::string json = "{\"seq\":";
    AppendInt(json, seq);
    json += ",\"time\":\"";
    json += time;
    json += '"';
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
