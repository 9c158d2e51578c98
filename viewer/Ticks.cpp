#include "viewer/Ticks.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace h8::viewer {
namespace {

// A tick every step across the span, at most a few hundred of them.
std::vector<double> Multiples(Span span, double step, double origin = 0) {
    std::vector<double> out;
    if (!(step > 0) || span.Width() / step > 500) return out;
    for (double k = std::ceil((span.lo - origin) / step); origin + k * step <= span.hi; ++k) {
        out.push_back(origin + k * step);
    }
    return out;
}

QDateTime Local(double ms, int utcOffsetS) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)),
                                          QTimeZone(utcOffsetS));
}

}  // namespace

std::vector<Tick> NumberTicks(Span span, double pixels, double spacingPx) {
    const double wanted = std::max(1.0, pixels / spacingPx);
    const double raw = span.Width() / wanted;
    if (!(raw > 0) || !std::isfinite(raw)) return {};
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (magnitude * m >= raw) {
            step = magnitude * m;
            break;
        }
    }
    std::vector<Tick> out;
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    for (const double at : Multiples(span, step)) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(at) < step / 2 ? 0.0 : at);
        out.push_back({at, text});
    }
    return out;
}

std::vector<Tick> TimeTicks(Span spanMs, double pixels, double spacingPx, int utcOffsetS) {
    constexpr double s = 1000, min = 60 * s, h = 60 * min, d = 24 * h;
    static constexpr std::array<double, 21> kSteps = {
        10,     20,  50,      100,     200,      500,      s,        2 * s, 5 * s, 10 * s, 15 * s,
        30 * s, min, 2 * min, 5 * min, 10 * min, 15 * min, 30 * min, h,     3 * h, 6 * h};
    const double wanted = std::max(1.0, pixels / spacingPx);
    const double raw = spanMs.Width() / wanted;
    if (!(raw > 0) || !std::isfinite(raw)) return {};
    double step = 0;
    for (const double c : kSteps) {
        if (c >= raw) {
            step = c;
            break;
        }
    }
    if (step == 0) step = std::ceil(raw / d) * d;
    if (step == 6 * h && raw > 6 * h) step = 12 * h;
    // Round in the record's local time: midnight there, not in UTC.
    const double origin = -static_cast<double>(utcOffsetS) * 1000;
    const bool withDate = spanMs.Width() > d || step >= d;
    const char* format = step < s ? "HH:mm:ss.zzz" : step < min ? "HH:mm:ss" : "HH:mm";
    std::vector<Tick> out;
    for (const double at : Multiples(spanMs, step, origin)) {
        const QDateTime t = Local(at, utcOffsetS);
        QString label = t.toString(QString::fromLatin1(format));
        if (withDate) label = t.toString(QStringLiteral("MM-dd ")) + label;
        out.push_back({at, label.toStdString()});
    }
    return out;
}

std::string TimeText(double ms, int utcOffsetS, bool withDate) {
    const QDateTime t = Local(ms, utcOffsetS);
    return t
        .toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                           : QStringLiteral("HH:mm:ss.zzz"))
        .toStdString();
}

std::string NumberText(double value, int significant) {
    if (!std::isfinite(value)) return "-";
    char text[48];
    const double mag = value == 0 ? 0 : std::floor(std::log10(std::abs(value)));
    const int decimals = std::clamp(significant - 1 - static_cast<int>(mag), 0, 8);
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace h8::viewer
