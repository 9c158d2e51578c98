#include "workbench/ProcessModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace h8::workbench {

namespace {

// The recorded output as a line through (time, value) points: two points at
// one time make a jump.  Before the first point and after the last it holds.
struct Segment {
    double t0, t1, v0, v1;
};

struct FitData {
    std::vector<double> t, y;    // the step's frames: seconds since the set row, degrees
    std::vector<Segment> input;  // value 2 over time
    double firstInput = 0, lastInput = 0;
};

// Sorted times: a frame earlier than the one before (a clock set back) is
// taken at the time of that one.
FitData Collect(const Record& record, const StepFigures& step, const ValueScales& scales) {
    const std::size_t end = std::min(step.endFrame, step.firstFrame + kMaxFitFrames);
    FitData d;
    const auto time = [&](std::size_t k) {
        return static_cast<double>(record.frameTimeMs[k] - step.timeMs) / 1000.0;
    };
    // The run's frames before the step: as far back as a dead time can reach
    // within reason (the step's own length).
    std::size_t runFirst = 0;
    for (std::size_t i = 0; i < step.eventIndex && i < record.events.size(); ++i)
        if (record.events[i].kind == EventKind::Start) runFirst = record.events[i].frameIndex;
    std::vector<std::pair<double, double>> points;
    const double reach = end > step.firstFrame ? std::max(1.0, time(end - 1)) : 1.0;
    for (std::size_t k = step.firstFrame; k-- > runFirst;) {
        const double t = time(k);
        points.emplace_back(std::min(t, 0.0), record.value2[k]);
        if (t < -reach) break;
    }
    std::reverse(points.begin(), points.end());
    for (std::size_t i = 1; i < points.size(); ++i)
        points[i].first = std::max(points[i].first, points[i - 1].first);
    // At the set row the controller takes the new set temperature: the output
    // jumps there to what the first frame after shows.
    if (step.firstFrame < end) {
        if (!points.empty()) points.emplace_back(0.0, points.back().second);
        points.emplace_back(0.0, record.value2[step.firstFrame]);
    }
    double last = 0;
    for (std::size_t k = step.firstFrame; k < end; ++k) {
        const double t = std::max(last, time(k));
        last = t;
        d.t.push_back(t);
        d.y.push_back(record.value1[k] / scales.value1PerDegree);
        if (k > step.firstFrame) points.emplace_back(t, record.value2[k]);
    }
    if (points.empty()) return d;
    d.firstInput = points.front().second;
    d.lastInput = points.back().second;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].first > points[i - 1].first)
            d.input.push_back(
                {points[i - 1].first, points[i].first, points[i - 1].second, points[i].second});
    return d;
}

// x after h seconds of tau dx/dt = v - x, v linear from va to vb.
double Advance(double x, double va, double vb, double h, double tau) {
    const double decay = std::exp(-h / tau);
    const double gone = -std::expm1(-h / tau);
    const double slope = (vb - va) / h;
    return x * decay + va * gone + slope * (h - tau * gone);
}

// The response at d.t, from 0 at time 0, to the input delayed by theta.
void InputResponse(const FitData& d, double tau, double theta, std::vector<double>& out) {
    out.assign(d.t.size(), 0.0);
    double x = 0, s = 0;
    std::size_t j = 0;
    for (std::size_t k = 0; k < d.t.size(); ++k) {
        const double target = d.t[k];
        while (s < target) {
            while (j < d.input.size() && d.input[j].t1 + theta <= s) ++j;
            double pieceEnd = target, va, vb;
            if (j == d.input.size()) {
                va = vb = d.lastInput;
            } else if (s < d.input[j].t0 + theta) {
                pieceEnd = std::min(target, d.input[j].t0 + theta);
                va = vb = j == 0 ? d.firstInput : d.input[j - 1].v1;
            } else {
                const Segment& g = d.input[j];
                pieceEnd = std::min(target, g.t1 + theta);
                const auto at = [&](double u) {
                    return g.v0 + (g.v1 - g.v0) * (u - theta - g.t0) / (g.t1 - g.t0);
                };
                va = at(s);
                vb = at(pieceEnd);
            }
            x = Advance(x, va, vb, pieceEnd - s, tau);
            s = pieceEnd;
        }
        out[k] = x;
    }
}

struct Linear {
    double start = 0, gain = 0, offset = 0;
    double sse = std::numeric_limits<double>::infinity();
};

// y = start*phi + gain*U + offset*(1 - phi) by least squares: for a given
// time constant and dead time the rest of the model is linear.
Linear SolveLinear(const FitData& d, double tau, double theta, std::vector<double>& u) {
    InputResponse(d, tau, theta, u);
    const std::size_t n = d.t.size();
    std::array<std::array<double, 4>, 3> m{};  // normal equations, augmented
    std::array<double, 3> scale{};
    std::vector<std::array<double, 3>> cols(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double phi = std::exp(-d.t[k] / tau);
        cols[k] = {phi, u[k], 1.0 - phi};
        for (int a = 0; a < 3; ++a) scale[a] = std::max(scale[a], std::abs(cols[k][a]));
    }
    for (int a = 0; a < 3; ++a)
        if (scale[a] == 0) return {};
    for (std::size_t k = 0; k < n; ++k) {
        std::array<double, 3> c{};
        for (int a = 0; a < 3; ++a) c[a] = cols[k][a] / scale[a];
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) m[a][b] += c[a] * c[b];
            m[a][3] += c[a] * d.y[k];
        }
    }
    const double trace = m[0][0] + m[1][1] + m[2][2];
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
        // A column all but a blend of the others: the output held still, so
        // gain and offset cannot be told apart.
        if (std::abs(m[pivot][col]) < 1e-10 * trace) return {};
        std::swap(m[col], m[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < 4; ++c) m[r][c] -= f * m[col][c];
        }
    }
    Linear l;
    l.start = m[0][3] / m[0][0] / scale[0];
    l.gain = m[1][3] / m[1][1] / scale[1];
    l.offset = m[2][3] / m[2][2] / scale[2];
    l.sse = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r =
            d.y[k] - (l.start * cols[k][0] + l.gain * cols[k][1] + l.offset * cols[k][2]);
        l.sse += r * r;
    }
    return l;
}

}  // namespace

std::optional<FopdtModel> FitFopdt(const Record& record, const StepFigures& step,
                                   const ValueScales& scales) {
    constexpr std::size_t kMinFrames = 8;
    if (step.endFrame <= step.firstFrame || step.endFrame - step.firstFrame < kMinFrames)
        return std::nullopt;
    const FitData d = Collect(record, step, scales);
    const double duration = d.t.back();
    if (!(duration > 0) || d.input.empty()) return std::nullopt;
    const double spacing = duration / static_cast<double>(d.t.size() - 1);

    // The dead time is over before the temperature has moved a tenth of the
    // way it moves at most: the search stays below that (and a few frames).
    double most = 0;
    for (double y : d.y) most = std::max(most, std::abs(y - d.y.front()));
    double moved = duration;
    for (std::size_t k = 0; k < d.y.size(); ++k) {
        if (std::abs(d.y[k] - d.y.front()) > 0.1 * most) {
            moved = d.t[k];
            break;
        }
    }
    const double thetaMax = std::min(duration / 2, std::max(moved, 0.0) + 3 * spacing);
    const double tauMin = std::max(spacing / 4, 1e-3), tauMax = 20 * duration;

    std::vector<double> u;
    const auto cost = [&](double logTau, double theta) {
        theta = std::clamp(theta, 0.0, thetaMax);
        logTau = std::clamp(logTau, std::log(tauMin), std::log(tauMax));
        return SolveLinear(d, std::exp(logTau), theta, u).sse;
    };

    // A coarse grid, then Nelder-Mead from its best point.
    constexpr int kTaus = 32, kThetas = 32;
    double bestCost = std::numeric_limits<double>::infinity(), bestLogTau = 0, bestTheta = 0;
    for (int a = 0; a < kTaus; ++a) {
        const double logTau =
            std::log(tauMin) + (std::log(tauMax) - std::log(tauMin)) * a / (kTaus - 1);
        for (int b = 0; b < kThetas; ++b) {
            const double theta = thetaMax * b / (kThetas - 1);
            const double c = cost(logTau, theta);
            if (c < bestCost) {
                bestCost = c;
                bestLogTau = logTau;
                bestTheta = theta;
            }
        }
    }
    if (!std::isfinite(bestCost)) return std::nullopt;

    struct Vertex {
        double x[2];
        double f;
    };
    const double stepLog = (std::log(tauMax) - std::log(tauMin)) / (kTaus - 1);
    const double stepTheta = std::max(thetaMax / (kThetas - 1), spacing / 10);
    std::array<Vertex, 3> v = {Vertex{{bestLogTau, bestTheta}, bestCost},
                               Vertex{{bestLogTau + stepLog, bestTheta}, 0},
                               Vertex{{bestLogTau, bestTheta + stepTheta}, 0}};
    for (int i = 1; i < 3; ++i) v[i].f = cost(v[i].x[0], v[i].x[1]);
    for (int iter = 0; iter < 300; ++iter) {
        std::sort(v.begin(), v.end(), [](const Vertex& a, const Vertex& b) { return a.f < b.f; });
        if (std::abs(v[2].x[0] - v[0].x[0]) < 1e-6 &&
            std::abs(v[2].x[1] - v[0].x[1]) < 1e-6 * std::max(1.0, thetaMax))
            break;
        const double c0 = (v[0].x[0] + v[1].x[0]) / 2, c1 = (v[0].x[1] + v[1].x[1]) / 2;
        const auto at = [&](double s) {
            Vertex p{{c0 + s * (v[2].x[0] - c0), c1 + s * (v[2].x[1] - c1)}, 0};
            p.f = cost(p.x[0], p.x[1]);
            return p;
        };
        const Vertex r = at(-1);
        if (r.f < v[0].f) {
            const Vertex e = at(-2);
            v[2] = e.f < r.f ? e : r;
        } else if (r.f < v[1].f) {
            v[2] = r;
        } else {
            const Vertex c = at(r.f < v[2].f ? -0.5 : 0.5);
            if (c.f < std::min(r.f, v[2].f)) {
                v[2] = c;
            } else {
                for (int i = 1; i < 3; ++i) {
                    for (int j = 0; j < 2; ++j)
                        v[i].x[j] = v[0].x[j] + 0.5 * (v[i].x[j] - v[0].x[j]);
                    v[i].f = cost(v[i].x[0], v[i].x[1]);
                }
            }
        }
    }
    std::sort(v.begin(), v.end(), [](const Vertex& a, const Vertex& b) { return a.f < b.f; });

    FopdtModel m;
    m.timeConstantS = std::exp(std::clamp(v[0].x[0], std::log(tauMin), std::log(tauMax)));
    m.deadTimeS = std::clamp(v[0].x[1], 0.0, thetaMax);
    const Linear l = SolveLinear(d, m.timeConstantS, m.deadTimeS, u);
    if (!std::isfinite(l.sse)) return std::nullopt;
    m.gain = l.gain;
    m.offset = l.offset;
    m.frames = d.t.size();
    m.deadTimeMaxS = thetaMax;
    m.timeConstantMinS = tauMin;
    m.timeConstantMaxS = tauMax;
    m.frameIntervalS = spacing;
    m.fitRms = std::sqrt(l.sse / static_cast<double>(d.t.size()));
    double mean = 0;
    for (double y : d.y) mean += y;
    mean /= static_cast<double>(d.y.size());
    double sst = 0;
    for (double y : d.y) sst += (y - mean) * (y - mean);
    m.fitShare = sst > 0 ? 1.0 - l.sse / sst : 0.0;
    return m;
}

std::vector<double> SimulateFopdt(const Record& record, const StepFigures& step,
                                  const ValueScales& scales, const FopdtModel& model) {
    const FitData d = Collect(record, step, scales);
    if (d.t.empty() || !(model.timeConstantS > 0)) return {};
    std::vector<double> u;
    InputResponse(d, model.timeConstantS, model.deadTimeS, u);
    std::vector<double> y(d.t.size());
    for (std::size_t k = 0; k < y.size(); ++k) {
        const double phi = std::exp(-d.t[k] / model.timeConstantS);
        y[k] = d.y.front() * phi + model.gain * u[k] + model.offset * (1 - phi);
    }
    return y;
}

std::optional<SuggestedGains> SuggestSimc(const FopdtModel& model, const ControllerForm& form,
                                          double tauCS) {
    // The process in the controller's units: error units per output unit,
    // times in its time unit.
    const double k = model.gain * form.errorPerDegree / form.outputPerValue2;
    const double tau = model.timeConstantS * form.timePerSecond;
    const double theta = model.deadTimeS * form.timePerSecond;
    const double tauC = tauCS * form.timePerSecond;
    if (!(std::abs(k) > 0) || !std::isfinite(k) || !(tauC + theta > 0) || !(tau > 0))
        return std::nullopt;

    const double lag = form.derivative ? tau + theta / 3 : tau;
    const double kc = lag / (k * (tauC + theta));
    const double ti = std::min(lag, 4 * (tauC + theta));
    const double td = form.derivative ? theta / 3 : 0.0;
    // Series kc (1 + 1/(ti s)) (1 + td s) in parallel terms.
    const double p = kc * (1 + td / ti);
    SuggestedGains g;
    g.closedLoopTimeS = tauCS;
    g.rule = form.derivative ? "SIMC PID" : "SIMC PI";
    if (form.form == PidForm::Parallel) {
        g.p = p;
        g.i = kc / ti;
        g.d = kc * td;
    } else {
        g.p = p;
        g.i = ti + td;
        g.d = ti * td / (ti + td);
    }
    return g;
}

}  // namespace h8::workbench
