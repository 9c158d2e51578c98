#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "workbench/MinMaxPyramid.h"

namespace h8::workbench {
namespace {

MinMax BruteForce(const std::vector<std::int32_t>& v, std::size_t first, std::size_t last) {
    MinMax m{v[first], v[first]};
    for (std::size_t i = first; i < last; ++i) {
        m.min = std::min(m.min, v[i]);
        m.max = std::max(m.max, v[i]);
    }
    return m;
}

std::vector<std::int32_t> RandomColumn(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    std::uniform_int_distribution<int> small(-50, 50);
    std::vector<std::int32_t> v(n);
    // A random walk with rare spikes to the ends of the range: a lost peak shows.
    std::int32_t walk = 0;
    for (auto& x : v) {
        walk += small(rng);
        x = rng() % 97 == 0 ? any(rng) : walk;
    }
    return v;
}

TEST(MinMaxPyramidTest, EveryRangeAgreesWithBruteForce) {
    std::mt19937 rng(7);
    const std::size_t sizes[] = {1,   2,    15,   16,   17,       127,  128,
                                 129, 1023, 1024, 2049, 8192 + 5, 70001};
    for (const std::size_t n : sizes) {
        const auto column = RandomColumn(rng, n);
        MinMaxPyramid pyramid;
        pyramid.Build(column);
        ASSERT_EQ(pyramid.Size(), n);
        std::uniform_int_distribution<std::size_t> at(0, n - 1);
        for (int k = 0; k < 3000; ++k) {
            std::size_t a = at(rng), b = at(rng);
            if (a > b) std::swap(a, b);
            const auto want = BruteForce(column, a, b + 1);
            const auto got = pyramid.Range(a, b + 1);
            ASSERT_EQ(got.min, want.min) << "n " << n << " [" << a << ", " << b + 1 << ")";
            ASSERT_EQ(got.max, want.max) << "n " << n << " [" << a << ", " << b + 1 << ")";
        }
        const auto all = pyramid.Range(0, n);
        EXPECT_EQ(all.min, *std::min_element(column.begin(), column.end()));
        EXPECT_EQ(all.max, *std::max_element(column.begin(), column.end()));
    }
}

TEST(MinMaxPyramidTest, ExtendedPieceByPieceAnswersAsBuiltWhole) {
    std::mt19937 rng(11);
    const auto full = RandomColumn(rng, 50000);
    std::vector<std::int32_t> column;
    column.reserve(4);  // reallocations under the pyramid, as a followed record has them
    MinMaxPyramid grown;
    std::uniform_int_distribution<std::size_t> step(0, 700);
    while (column.size() < full.size()) {
        const std::size_t add = std::min(step(rng), full.size() - column.size());
        column.insert(column.end(), full.begin() + static_cast<std::ptrdiff_t>(column.size()),
                      full.begin() + static_cast<std::ptrdiff_t>(column.size() + add));
        grown.Extend(column);
        ASSERT_EQ(grown.Size(), column.size());
        if (column.empty()) continue;
        // The newest rows (the unsummed tail) and ranges across old and new.
        std::uniform_int_distribution<std::size_t> at(0, column.size() - 1);
        for (int k = 0; k < 20; ++k) {
            std::size_t a = at(rng), b = at(rng);
            if (a > b) std::swap(a, b);
            const auto want = BruteForce(column, a, b + 1);
            const auto got = grown.Range(a, b + 1);
            ASSERT_EQ(got.min, want.min);
            ASSERT_EQ(got.max, want.max);
        }
        const auto tail = grown.Range(column.size() - 1, column.size());
        ASSERT_EQ(tail.min, column.back());
    }
    MinMaxPyramid built;
    built.Build(column);
    for (std::size_t a = 0; a < column.size(); a += 997) {
        EXPECT_EQ(grown.Range(a, column.size()).max, built.Range(a, column.size()).max);
        EXPECT_EQ(grown.Range(a, column.size()).min, built.Range(a, column.size()).min);
    }
    // Well under a byte a row beside the column's four.
    EXPECT_LT(built.MemoryBytes(), column.size());
}

TEST(MinMaxPyramidTest, AColumnCutShorterIsSummedAnew) {
    std::vector<std::int32_t> column(1000, 5);
    column[900] = 99;
    MinMaxPyramid pyramid;
    pyramid.Build(column);
    column.resize(500);
    column.push_back(1);
    pyramid.Extend(column);
    EXPECT_EQ(pyramid.Size(), 501u);
    EXPECT_EQ(pyramid.Range(0, 501).max, 5);
    EXPECT_EQ(pyramid.Range(0, 501).min, 1);
}

// Column c holds the rows with t0 + c w <= time < t0 + (c + 1) w (the last up to t1).
std::vector<ColumnExtremes> ColumnsByBruteForce(const std::vector<std::int64_t>& times,
                                                const std::vector<std::int32_t>& v,
                                                std::size_t firstRow, std::size_t endRow, double t0,
                                                double t1, std::size_t columns) {
    std::vector<ColumnExtremes> out(columns);
    const double w = (t1 - t0) / static_cast<double>(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const double from = t0 + w * static_cast<double>(c);
        const double until = c + 1 == columns ? t1 : t0 + w * static_cast<double>(c + 1);
        for (std::size_t r = firstRow; r < endRow; ++r) {
            const auto t = static_cast<double>(times[r]);
            if (t < from || t >= until) continue;
            auto& e = out[c];
            if (!e.valid) e = {{v[r], v[r]}, true};
            e.v.min = std::min(e.v.min, v[r]);
            e.v.max = std::max(e.v.max, v[r]);
        }
    }
    return out;
}

TEST(ColumnsOverTimeTest, EachPixelColumnHoldsTheExtremesOfItsRowsAndNoOthers) {
    std::mt19937 rng(3);
    const std::size_t n = 20000;
    const auto values = RandomColumn(rng, n);
    // Times with equal neighbours, gaps of many columns and a start far from 0.
    std::vector<std::int64_t> times(n);
    std::int64_t t = 1'700'000'000'000;
    for (auto& x : times) {
        const unsigned r = rng() % 100;
        t += r < 10 ? 0 : r < 97 ? 250 : 600'000;
        x = t;
    }
    MinMaxPyramid pyramid;
    pyramid.Build(values);
    const double first = static_cast<double>(times.front()),
                 last = static_cast<double>(times.back());
    struct View {
        double t0, t1;
        std::size_t columns, firstRow, endRow;
    } views[] = {
        {first, last + 1, 1920, 0, n},                  // all
        {first - 5e6, last + 5e6, 1920, 0, n},          // wider than the record
        {first + 1000, first + 60'000, 1920, 0, n},     // fewer rows than columns
        {first + 3e5, first + 3e5 + 1.7e6, 333, 0, n},  // a zoom, odd width
        {first, last + 1, 7, 1000, 15000},              // a run within the record
        {last + 10, last + 1000, 50, 0, n},             // past the end: nothing
        {first + 1234.5, first + 98765.25, 640, 0, n},  // fractional bounds
    };
    std::vector<ColumnExtremes> got;
    for (const auto& view : views) {
        ColumnsOverTime(times, view.firstRow, view.endRow, pyramid, view.t0, view.t1, view.columns,
                        got);
        const auto want = ColumnsByBruteForce(times, values, view.firstRow, view.endRow, view.t0,
                                              view.t1, view.columns);
        ASSERT_EQ(got.size(), view.columns);
        for (std::size_t c = 0; c < view.columns; ++c) {
            ASSERT_EQ(got[c].valid, want[c].valid) << "column " << c << " of " << view.columns;
            if (!want[c].valid) continue;
            ASSERT_EQ(got[c].v.min, want[c].v.min) << "column " << c;
            ASSERT_EQ(got[c].v.max, want[c].v.max) << "column " << c;
        }
    }
    ColumnsOverTime(times, 0, n, pyramid, 10, 10, 100, got);
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const auto& e) { return e.valid; }));
}

}  // namespace
}  // namespace h8::workbench
