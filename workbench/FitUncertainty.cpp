#include <array>
#include <cmath>

#include "workbench/ProcessModel.h"

namespace h8::workbench {

std::optional<FitUncertainty> EstimateUncertainty(const Record& record, const StepFigures& step,
                                                  const ValueScales& scales,
                                                  const FopdtModel& model) {
    constexpr int kParams = 4;  // gain, time constant, dead time, offset
    const std::vector<double> base = SimulateFopdt(record, step, scales, model);
    const std::size_t n = base.size();
    if (n <= kParams + 1) return std::nullopt;
    double sse = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = record.value1[step.firstFrame + k] / scales.value1PerDegree - base[k];
        sse += r * r;
    }
    const auto with = [&](int which, double delta) {
        FopdtModel m = model;
        double* field[kParams] = {&m.gain, &m.timeConstantS, &m.deadTimeS, &m.offset};
        *field[which] += delta;
        return SimulateFopdt(record, step, scales, m);
    };
    const double value[kParams] = {model.gain, model.timeConstantS, model.deadTimeS, model.offset};
    const double floor[kParams] = {1e-9, 1e-6 * model.timeConstantS, 1e-4 * model.timeConstantS,
                                   1e-3};
    std::array<std::vector<double>, kParams> jac;
    for (int a = 0; a < kParams; ++a) {
        const double h = std::max(1e-4 * std::abs(value[a]), floor[a]);
        // The dead time cannot go below 0: a forward difference there.
        const bool forward = a == 2 && value[a] < h;
        const std::vector<double> up = with(a, h);
        const std::vector<double> down = forward ? base : with(a, -h);
        if (up.size() != n || down.size() != n) return std::nullopt;
        jac[a].resize(n);
        for (std::size_t k = 0; k < n; ++k) jac[a][k] = (up[k] - down[k]) / (forward ? h : 2 * h);
    }
    // (J^T J)^-1 by Gauss-Jordan, scaled to the columns' sizes.
    std::array<double, kParams> scale{};
    for (int a = 0; a < kParams; ++a) {
        double s = 0;
        for (double v : jac[a]) s += v * v;
        scale[a] = std::sqrt(s);
        if (!(scale[a] > 0)) return std::nullopt;
    }
    std::array<std::array<double, 2 * kParams>, kParams> m{};
    for (int a = 0; a < kParams; ++a) {
        for (int b = 0; b < kParams; ++b) {
            double s = 0;
            for (std::size_t k = 0; k < n; ++k) s += jac[a][k] * jac[b][k];
            m[a][b] = s / (scale[a] * scale[b]);
        }
        m[a][kParams + a] = 1;
    }
    for (int c = 0; c < kParams; ++c) {
        int pivot = c;
        for (int r = c + 1; r < kParams; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        if (std::abs(m[pivot][c]) < 1e-14) return std::nullopt;
        std::swap(m[c], m[pivot]);
        const double d = m[c][c];
        for (double& v : m[c]) v /= d;
        for (int r = 0; r < kParams; ++r) {
            if (r == c) continue;
            const double f = m[r][c];
            for (int q = 0; q < 2 * kParams; ++q) m[r][q] -= f * m[c][q];
        }
    }
    const double variance = sse / static_cast<double>(n - kParams);
    const auto sd = [&](int a) {
        return std::sqrt(std::max(0.0, m[a][kParams + a]) * variance) / scale[a];
    };
    FitUncertainty u;
    u.gain = sd(0);
    u.timeConstantS = sd(1);
    u.deadTimeS = sd(2);
    u.offset = sd(3);
    return u;
}

}  // namespace h8::workbench
