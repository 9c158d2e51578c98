#pragma once

#include <cstddef>
#include <filesystem>

namespace h8::bench {

// A week of the monitor at 4 frames a second, as it writes ddd.csv: one
// start row, 2.4 M frame rows of an oven stepped by a 設定 every two hours
// (value 1 = temperature x 4, value 2 = heater output 0-700), and the set
// rows.  Written once per folder and kept (the rows are always the same).
inline constexpr std::size_t kWeekFrames = 7ull * 24 * 3600 * 4;

struct WeekFiles {
    std::filesystem::path csv;   // ddd.csv
    std::filesystem::path text;  // the same frames as "seconds value1 value2" lines (kst2's input)
};

// `frames` rows (kWeekFrames by default) into `folder`; the whitespace
// columns only when `withText`.
WeekFiles WriteWeek(const std::filesystem::path& folder, std::size_t frames = kWeekFrames,
                    bool withText = true);

}  // namespace h8::bench
