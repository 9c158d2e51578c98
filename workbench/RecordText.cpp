#include "workbench/RecordText.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "platform/CivilTime.h"
#include "workbench/Record.h"

namespace h8::workbench {
namespace detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Digits(const char* p, int count, int& value) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9) return false;
        v = v * 10 + static_cast<int>(d);
    }
    value = v;
    return true;
}

}  // namespace

std::optional<std::int64_t> ParseTime(std::string_view s, int* offsetS, DateMemo* memo) {
    // yyyy-mm-ddThh:mm:ss
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
        s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    const char* p = s.data();
    std::int64_t days = 0;
    if (memo != nullptr && memo->valid && std::memcmp(memo->text, p, 10) == 0) {
        days = memo->days;
    } else {
        int year = 0, month = 0, day = 0;
        if (!Digits(p, 4, year) || !Digits(p + 5, 2, month) || !Digits(p + 8, 2, day)) {
            return std::nullopt;
        }
        if (year < 1 || month < 1 || month > 12 || day < 1 ||
            day > platform::DaysInMonth(year, month)) {
            return std::nullopt;
        }
        days = platform::DaysFromCivil({year, month, day});
        if (memo != nullptr) {
            std::memcpy(memo->text, p, 10);
            memo->days = days;
            memo->valid = true;
        }
    }
    int hour = 0, minute = 0, second = 0;
    if (!Digits(p + 11, 2, hour) || !Digits(p + 14, 2, minute) || !Digits(p + 17, 2, second) ||
        hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t i = 19;
    int ms = 0;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        int scale = 100;
        const std::size_t first = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ms += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == first) return std::nullopt;
    }
    int offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int oh = 0, om = 0;
        if (i + 2 > s.size() || !Digits(p + i, 2, oh)) return std::nullopt;
        i += 2;
        if (i < s.size() && s[i] == ':') ++i;
        if (i + 2 > s.size() || !Digits(p + i, 2, om)) return std::nullopt;
        i += 2;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;  // a time without its offset says no instant
    }
    if (i != s.size()) return std::nullopt;
    if (offsetS != nullptr) *offsetS = offset;
    const std::int64_t local = ((days * 24 + hour) * 60 + minute) * 60 + second;
    return (local - offset) * 1000 + ms;
}

bool ParseInt32(std::string_view s, std::int32_t& value) {
    if (s.empty()) return false;
    const char* p = s.data();
    const char* end = p + s.size();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (p == end || end - p > 10) return false;
    std::int64_t v = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

bool ParseDouble(std::string_view s, double& value) {
    if (s.empty()) {
        value = kNaN;
        return true;
    }
    const char* begin = s.data();
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, s.data() + s.size(), value);
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

}  // namespace detail

std::optional<std::int64_t> ParseRecordTime(std::string_view text, int* utcOffsetS) {
    return detail::ParseTime(text, utcOffsetS, nullptr);
}

}  // namespace h8::workbench
