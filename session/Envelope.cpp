#include "session/Envelope.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "settings/IniFile.h"

namespace h8::session {
namespace {

constexpr settings::IniKey KeyOf(Limit limit) {
    return static_cast<settings::IniKey>(
        static_cast<std::size_t>(settings::IniKey::LimitsMinSetTemperature) +
        static_cast<std::size_t>(limit));
}
static_assert(settings::Entry(KeyOf(Limit::FrameTimeoutSeconds)).id ==
              settings::IniKey::LimitsFrameTimeoutSeconds);

}  // namespace

std::optional<double> ReadIniNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

namespace {

constexpr Limit kGainLimits[3] = {Limit::MaxP, Limit::MaxI, Limit::MaxD};

// The values alone against the limits that are written; `inForce` for the
// step, when it is to be checked.
std::optional<Refusal> CheckValues(const Limits& limits, const ParamValues& values, bool checkStep,
                                   std::optional<double> inForce) {
    for (int box = 0; box < protocol::kParamBoxCount; ++box) {
        const double v = values[static_cast<std::size_t>(box)];
        if (!std::isfinite(v)) return Refusal{RefusalKind::NotFinite, {}, box, v, 0};
    }
    const double t = values[protocol::kSetTemperature];
    if (const auto low = limits.Get(Limit::MinSetTemperature); low && t < *low) {
        return Refusal{RefusalKind::BelowLimit, {Limit::MinSetTemperature}, 0, t, *low};
    }
    if (const auto high = limits.Get(Limit::MaxSetTemperature); high && t > *high) {
        return Refusal{RefusalKind::AboveLimit, {Limit::MaxSetTemperature}, 0, t, *high};
    }
    for (int box = 1; box < protocol::kParamBoxCount; ++box) {
        const double g = values[static_cast<std::size_t>(box)];
        if (g < 0) return Refusal{RefusalKind::Negative, {}, box, g, 0};
        const Limit limit = kGainLimits[box - 1];
        if (const auto high = limits.Get(limit); high && g > *high) {
            return Refusal{RefusalKind::AboveLimit, {limit}, box, g, *high};
        }
    }
    if (checkStep) {
        const auto step = limits.Get(Limit::MaxStep);
        if (!inForce) return Refusal{RefusalKind::NoSetInForce, {}, 0, t, 0};
        const double change = std::fabs(t - *inForce);
        if (step && change > *step) {
            return Refusal{RefusalKind::StepTooLarge, {Limit::MaxStep}, 0, change, *step};
        }
    }
    return std::nullopt;
}

}  // namespace

const char* LimitName(Limit limit) {
    return settings::Key(KeyOf(limit));
}

Limits ReadLimits(const settings::SectionTexts& limits, const settings::SectionTexts& tuning) {
    Limits out;
    if (const auto it = tuning.find(settings::Key(settings::IniKey::TuningValue1PerDegree));
        it != tuning.end()) {
        const auto v = ReadIniNumber(it->second);
        out.value1PerDegree = v && *v > 0 ? *v : 0;
    }
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        const auto limit = static_cast<Limit>(i);
        const auto it = limits.find(LimitName(limit));
        if (it == limits.end()) continue;
        out.written = true;
        std::optional<double> v = ReadIniNumber(it->second);
        // Every limit is a magnitude; a time-out of 0 would abort every test.
        if (v && (*v < 0 || (limit == Limit::FrameTimeoutSeconds && *v <= 0))) v.reset();
        // The highest temperature is compared through value 1 per degree.
        if (limit == Limit::MaxTemperature && out.value1PerDegree <= 0) v.reset();
        if (v) {
            out.values[i] = v;
        } else {
            out.unreadable.push_back(limit);
        }
    }
    if (out.value1PerDegree <= 0) out.value1PerDegree = 1;
    return out;
}

Limits LoadLimits(const settings::IniFile& ini) {
    return ReadLimits(settings::LoadLimitsSection(ini), settings::LoadTuningSection(ini.IniPath()));
}

std::optional<Refusal> CheckLimitsWritten(const Limits& limits, std::span<const Limit> needed) {
    Refusal unreadable{RefusalKind::LimitUnreadable, {}, -1, 0, 0};
    Refusal missing{RefusalKind::LimitsMissing, {}, -1, 0, 0};
    for (Limit limit : needed) {
        if (limits.Get(limit)) continue;
        bool bad = false;
        for (Limit u : limits.unreadable) bad = bad || u == limit;
        (bad ? unreadable : missing).limits.push_back(limit);
    }
    if (!unreadable.limits.empty()) return unreadable;
    if (!missing.limits.empty()) return missing;
    return std::nullopt;
}

std::optional<Refusal> CheckRequest(const Limits& limits, const ParamValues& values,
                                    std::optional<double> inForce) {
    if (auto refused = CheckLimitsWritten(limits, kSendLimits)) return refused;
    return CheckValues(limits, values, true, inForce);
}

std::optional<Refusal> CheckOperatorSet(const Limits& limits, const ParamValues& values) {
    if (!limits.written) return std::nullopt;
    if (!limits.unreadable.empty()) {
        return Refusal{RefusalKind::LimitUnreadable, limits.unreadable, -1, 0, 0};
    }
    return CheckValues(limits, values, false, std::nullopt);
}

bool PastMaxTemperature(const Limits& limits, double boxTemperature) {
    const auto high = limits.Get(Limit::MaxTemperature);
    return !high || !std::isfinite(boxTemperature) || boxTemperature > *high;
}

}  // namespace h8::session
