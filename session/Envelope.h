#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ParamFrame.h"
#include "settings/Mon0Ini.h"

namespace h8::settings {
class IniFile;
}

// The envelope the monitor keeps the controller inside while anyone but the
// operator acts: [LIMITS] of Mon0.ini read into values, and the decisions
// over them.  Values only: nothing here asks, sends or records.
namespace h8::session {

// The keys of [LIMITS], in the table's order.
enum class Limit : std::size_t {
    MinSetTemperature,
    MaxSetTemperature,
    MaxStep,
    MaxTemperature,
    MaxP,
    MaxI,
    MaxD,
    FrameTimeoutSeconds,
};
inline constexpr std::size_t kLimitCount = 8;

// A decimal number as Mon0.ini holds it (" 200", ".008", "1E-05"), blanks
// around it allowed; nullopt for anything else or a non-finite one.
std::optional<double> ReadIniNumber(std::string_view text);

// The key's name as Mon0.ini spells it.
const char* LimitName(Limit limit);

// The set temperature and the P, I, D gains, in box order.
using ParamValues = std::array<double, protocol::kParamBoxCount>;

struct Limits {
    // Each limit as written; nullopt where the key is missing or unreadable.
    // Temperatures in the units of the set-temperature box.
    std::array<std::optional<double>, kLimitCount> values{};
    // Keys present whose text is no finite number (or a negative one, or
    // MaxTemperature without a usable [TUNING] Value1PerDegree).
    std::vector<Limit> unreadable;
    // Any key of [LIMITS] present, readable or not.
    bool written = false;
    // [TUNING] Value1PerDegree: a frame's value 1 per degree of the box.
    double value1PerDegree = 1;

    std::optional<double> Get(Limit limit) const { return values[static_cast<std::size_t>(limit)]; }
    // A frame's value 1 in the units of the set-temperature box.
    double BoxTemperature(double value1) const { return value1 / value1PerDegree; }
};

// [LIMITS] and [TUNING] as their texts stand (settings::LoadLimitsSection,
// LoadTuningSection).
Limits ReadLimits(const settings::SectionTexts& limits, const settings::SectionTexts& tuning);
// The same from the file behind `ini`, read now.
Limits LoadLimits(const settings::IniFile& ini);

// Why a request or a 設定 was refused.
enum class RefusalKind {
    LimitsMissing,    // `limits` are needed and not written
    LimitUnreadable,  // `limits` are written and not read as numbers
    NotFinite,        // `box` holds no finite number
    Negative,         // a gain in `box` below zero
    BelowLimit,       // `box`'s `value` below `limits[0]`'s `bound`
    AboveLimit,       // `box`'s `value` above `limits[0]`'s `bound`
    StepTooLarge,     // a change of the set temperature by `value` beyond `bound`
    NoSetInForce,     // no set temperature in force is known to step from
    PlanInvalid,      // a step test's plan that cannot run (no step, no time)
    Busy,             // a step test is running
    LineAway,         // the port is closed: nothing can be sent now
};

struct Refusal {
    RefusalKind kind = RefusalKind::LimitsMissing;
    std::vector<Limit> limits;
    int box = -1;
    double value = 0;
    double bound = 0;
    bool operator==(const Refusal&) const = default;
};

// The limits whatever a request sends needs written: the set temperature's
// range and step, and the three gains' ranges.
inline constexpr std::array kSendLimits = {Limit::MinSetTemperature,
                                           Limit::MaxSetTemperature,
                                           Limit::MaxStep,
                                           Limit::MaxP,
                                           Limit::MaxI,
                                           Limit::MaxD};
// A step test's: those and the highest temperature and the frames' time-out.
inline constexpr std::array kTestLimits = {Limit::MinSetTemperature,
                                           Limit::MaxSetTemperature,
                                           Limit::MaxStep,
                                           Limit::MaxTemperature,
                                           Limit::MaxP,
                                           Limit::MaxI,
                                           Limit::MaxD,
                                           Limit::FrameTimeoutSeconds};

// The first of `needed` that is missing or unreadable, all such named.
std::optional<Refusal> CheckLimitsWritten(const Limits& limits, std::span<const Limit> needed);

// What a request may send: every value finite, the gains not negative, each
// within the limits written, and the set temperature no further than MaxStep
// from `inForce` (the set temperature last sent; nullopt: none known, which
// refuses).  The limits of kSendLimits must be written.
std::optional<Refusal> CheckRequest(const Limits& limits, const ParamValues& values,
                                    std::optional<double> inForce);

// The operator's own 設定: nothing is refused where no [LIMITS] is written;
// otherwise the values against the limits that are written (no step limit:
// the operator moves the set temperature as far as the range allows), and
// an unreadable limit refuses.
std::optional<Refusal> CheckOperatorSet(const Limits& limits, const ParamValues& values);

// A reading of the process during a test, in box units, against
// MaxTemperature (which must be written).
bool PastMaxTemperature(const Limits& limits, double boxTemperature);

}  // namespace h8::session
