#include "workbench/Margins.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace h8::workbench {

ControllerLaw LawOf(double p, double i, double d, const ControllerForm& form) {
    // Error e_c = E e, output u_c = O u, time t_c = S t.
    const double e = form.errorPerDegree, o = form.outputPerValue2, s = form.timePerSecond;
    ControllerLaw law;
    if (form.form == PidForm::Parallel) {
        law.kc = p * e / o;
        law.ki = i * e * s / o;
        law.kd = d * e / (s * o);
    } else {
        law.kc = p * e / o;
        law.ki = i > 0 ? p * e * s / (i * o) : 0.0;
        law.kd = p * d * e / (s * o);
    }
    return law;
}

namespace {

constexpr double kPi = std::numbers::pi;

struct Loop {
    double k, tau, theta;
    ControllerLaw c;
    std::complex<double> At(double w) const {
        const std::complex<double> jw(0, w);
        const std::complex<double> ctrl = c.kc + c.ki / jw + c.kd * jw;
        return k * ctrl * std::exp(-jw * theta) / (1.0 + jw * tau);
    }
    double Magnitude(double w) const { return std::abs(At(w)); }
    // Unwrapped: continuous in w (kc > 0 and k > 0 here).
    double Phase(double w) const {
        return std::atan2(c.kd * w - c.ki / w, c.kc) - std::atan(w * tau) - w * theta;
    }
    double Sensitivity(double w) const { return 1.0 / std::abs(1.0 + At(w)); }
};

// Where f changes sign between a and b (log-spaced bisection).
template <class F>
double Bisect(F f, double a, double b) {
    double fa = f(a);
    for (int n = 0; n < 100; ++n) {
        const double m = std::sqrt(a * b);
        const double fm = f(m);
        if ((fm < 0) == (fa < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
        if (b / a - 1 < 1e-13) break;
    }
    return std::sqrt(a * b);
}

}  // namespace

std::optional<LoopMargins> ComputeMargins(const FopdtModel& model, const ControllerLaw& law) {
    if (!(model.timeConstantS > 0) || !std::isfinite(model.gain) || model.gain == 0)
        return std::nullopt;
    // The loop's sign: both negative is the same loop as both positive.
    const double sign = model.gain > 0 ? 1.0 : -1.0;
    Loop loop{model.gain * sign,
              model.timeConstantS,
              std::max(0.0, model.deadTimeS),
              {law.kc * sign, law.ki * sign, law.kd * sign}};
    if (!(loop.c.kc > 0) || loop.c.ki < 0 || loop.c.kd < 0) return std::nullopt;

    // From far below the process's corner to far above the dead time's.
    const double slow = loop.tau + loop.theta + (loop.c.ki > 0 ? loop.c.kc / loop.c.ki : 0.0);
    const double fast = std::max(loop.theta, 1e-3 * loop.tau);
    const double w0 = 1e-4 / slow, w1 = 1e3 / fast;
    constexpr int kPoints = 2000;
    std::vector<double> w(kPoints);
    for (int n = 0; n < kPoints; ++n) w[n] = w0 * std::pow(w1 / w0, n / double(kPoints - 1));

    LoopMargins m;
    std::size_t peak = 0;
    std::vector<double> s(kPoints);
    for (int n = 0; n < kPoints; ++n) {
        s[n] = loop.Sensitivity(w[n]);
        if (s[n] > s[peak]) peak = static_cast<std::size_t>(n);
    }
    // Golden section about the grid's peak.
    double a = w[peak > 0 ? peak - 1 : 0], b = w[std::min<std::size_t>(peak + 1, kPoints - 1)];
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int n = 0; n < 100 && b / a - 1 > 1e-12; ++n) {
        const double x1 = b - g * (b - a), x2 = a + g * (b - a);
        if (loop.Sensitivity(x1) > loop.Sensitivity(x2))
            b = x2;
        else
            a = x1;
    }
    m.msFrequency = (a + b) / 2;
    m.ms = std::max(s[peak], loop.Sensitivity(m.msFrequency));

    // Phase crossovers: the phase through -180, -540, ... degrees.
    for (int n = 1; n < kPoints; ++n) {
        const double p0 = loop.Phase(w[n - 1]), p1 = loop.Phase(w[n]);
        for (int turn = 0; turn < 1000; ++turn) {
            const double level = -kPi - 2 * kPi * turn;
            if (level < std::min(p0, p1)) break;
            if ((p0 - level) * (p1 - level) > 0 || p0 == p1) continue;
            if (p0 == level && n > 1) continue;
            const double wc =
                Bisect([&](double x) { return loop.Phase(x) - level; }, w[n - 1], w[n]);
            const double gm = 1.0 / loop.Magnitude(wc);
            if (!m.gainMargin || gm < *m.gainMargin) {
                m.gainMargin = gm;
                m.phaseCrossover = wc;
            }
        }
    }
    // Gain crossovers: |L| through 1.
    for (int n = 1; n < kPoints; ++n) {
        const double g0 = std::log(loop.Magnitude(w[n - 1])), g1 = std::log(loop.Magnitude(w[n]));
        if (g0 * g1 > 0 || (g0 == 0 && n > 1) || g0 == g1) continue;
        const double wc =
            Bisect([&](double x) { return std::log(loop.Magnitude(x)); }, w[n - 1], w[n]);
        // The phase's distance from -180 degrees, taken to (-180, 180].
        double pm = std::remainder(loop.Phase(wc) + kPi, 2 * kPi);
        pm *= 180 / kPi;
        if (!m.phaseMarginDeg || pm < *m.phaseMarginDeg) {
            m.phaseMarginDeg = pm;
            m.gainCrossover = wc;
        }
    }
    m.stable = (!m.gainMargin || *m.gainMargin > 1) && (!m.phaseMarginDeg || *m.phaseMarginDeg > 0);
    return m;
}

}  // namespace h8::workbench
