#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace h8::workbench {

struct MinMax {
    std::int32_t min = 0, max = 0;
};

// Minimum and maximum of any row range of one column in O(log n), from
// blocks of rows precomputed level by level, so that a chart of millions of
// rows draws every pixel column from its true extremes, no peak skipped.
// Appending rows (a followed file) extends it without rebuilding.
//
// Only whole blocks are kept (kBaseRows rows, then kFanOut blocks of the
// level below): the rows past the last whole block are read from the column
// itself, so the column must stay where it is (the same vector object, its
// rows only appended to) while the pyramid is used.  About 0.6 byte a row.
class MinMaxPyramid {
  public:
    static constexpr std::size_t kBaseRows = 16;
    static constexpr std::size_t kFanOut = 8;

    void Build(const std::vector<std::int32_t>& column);
    // The rows column[Size()..column.size()) appended (the same column as Build's).
    void Extend(const std::vector<std::int32_t>& column);
    void Clear();

    // Over rows [first, last); first < last <= Size().
    MinMax Range(std::size_t first, std::size_t last) const;
    std::size_t Size() const { return size_; }
    std::size_t MemoryBytes() const;

  private:
    const std::vector<std::int32_t>* column_ = nullptr;
    std::size_t size_ = 0;
    // levels_[k][j]: extremes of rows [j * kBaseRows * kFanOut^k, ...), whole blocks only
    std::vector<std::vector<MinMax>> levels_;
};

// One pixel column's extremes for each of `columns` columns spanning the
// times [t0, t1) of `times` (non-decreasing over [firstRow, endRow)):
// columns without a row get valid = false.  Column c covers the times
// [t0 + c w, t0 + (c + 1) w), w = (t1 - t0) / columns.  `out` is resized.
struct ColumnExtremes {
    MinMax v;
    bool valid = false;
};
void ColumnsOverTime(const std::vector<std::int64_t>& times, std::size_t firstRow,
                     std::size_t endRow, const MinMaxPyramid& pyramid, double t0, double t1,
                     std::size_t columns, std::vector<ColumnExtremes>& out);

}  // namespace h8::workbench
