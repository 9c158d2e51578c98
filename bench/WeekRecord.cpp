/*
 * Simulates an oven under control and writes its frames as CSV rows and, if asked, as plain text
 * lines. The noise has a fixed seed and the start time is constant, so equal arguments give equal
 * rows. Text gathers in memory and goes out in blocks. An empty mark file, named after the frame
 * count and the text option, is made last; when it and the CSV exist, the call returns the paths
 * at once.
 */
#include "WeekRecord.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/LocalTime.h"
#include "records/CsvRecord.h"

namespace h8::bench {

namespace {

// The time as the record writes it, in the offset the QDateTime carries.
std::string IsoText(const QDateTime& t) {
    return platform::IsoLocalTime(t.toMSecsSinceEpoch(), t.offsetFromUtc());
}

}  // namespace

WeekFiles WriteWeek(const std::filesystem::path& folder, std::size_t frames, bool withText) {
    std::filesystem::create_directories(folder);
    WeekFiles files{folder / "ddd.csv", folder / "week.txt"};
    const std::string tag = std::to_string(frames) + (withText ? "t" : "");
    const auto mark = folder / ("written-" + tag);
    if (std::filesystem::exists(mark) && std::filesystem::exists(files.csv)) return files;

    std::ofstream csv(files.csv, std::ios::binary | std::ios::trunc);
    std::ofstream text;
    if (withText) text.open(files.text, std::ios::binary | std::ios::trunc);
    const QDateTime base(QDate(2026, 12, 21), QTime(8, 0), QTimeZone(9 * 3600));
    std::string rows = records::kCsvHeader;
    std::string lines;
    rows +=
        records::CsvRow({IsoText(base), "0.000", "start", "", "", "", "", "", "", "/dev/ttyUSB0"});
    // The oven: a first-order lag after a dead time under a PI loop, coarse
    // but with the shape of the real thing, and a little noise.
    double temperature = 25, integral = 0, set = 60;
    unsigned noise = 12345;
    std::string secondText;
    for (std::size_t k = 0; k < frames; ++k) {
        const std::int64_t ms = static_cast<std::int64_t>(k) * 250;
        if (ms % 1000 == 0) secondText = IsoText(base.addMSecs(ms));
        std::string time = secondText;  // the milliseconds patched in: one QDateTime a second
        const int milli = static_cast<int>(ms % 1000);
        // Characters 20 to 22 are the millisecond digits: frame 3 is at 750 ms and gets 7, 5 and
        // 0.
        time[20] = static_cast<char>('0' + milli / 100);
        time[21] = static_cast<char>('0' + milli / 10 % 10);
        time[22] = static_cast<char>('0' + milli % 10);
        // 28800 frames are two hours. The set value runs through 40, 55, 70, 85 and 100 and starts
        // over; frame 0 already replaces the initial 60. The set row goes ahead of the frame row
        // of the same time.
        if (k % (2 * 3600 * 4) == 0) {
            set = 40 + static_cast<double>((k / (2 * 3600 * 4)) % 5) * 15;
            rows += records::CsvRow({time, records::SecondsText(ms), "set", "", "",
                                     records::CsvNumber(set), "30", "0.05", "0", ""});
        }
        const double error = set - temperature;
        integral = std::clamp(integral + error * 0.25, -3000.0, 3000.0);
        // In frame 0 the error is 15 and the integral 3.75, so the output is 451.875, written as
        // 452.
        const double out = std::clamp(30 * error + 0.05 * integral * 10, 0.0, 700.0);
        temperature += 0.25 * ((25 + out * 0.15) - temperature) / 120.0;
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each run; the
        // term below adds -2 to 2 to value 1.
        noise = noise * 1103515245u + 12345u;
        const int v1 = static_cast<int>(std::lround(temperature * 4)) +
                       static_cast<int>((noise >> 16) % 5) - 2;
        const int v2 = static_cast<int>(std::lround(out));
        char row[96];
        // Formatted directly, with the same ten fields as the CsvRow calls: five commas after
        // value 2 leave the last five empty.
        const int n = std::snprintf(row, sizeof row, ",%lld.%03lld,frame,%d,%d,,,,,\r\n",
                                    static_cast<long long>(ms / 1000),
                                    static_cast<long long>(ms % 1000), v1, v2);
        rows += time;
        rows.append(row, static_cast<std::size_t>(n));
        if (withText) {
            const int m = std::snprintf(row, sizeof row, "%lld.%03lld %d %d\n",
                                        static_cast<long long>(ms / 1000),
                                        static_cast<long long>(ms % 1000), v1, v2);
            lines.append(row, static_cast<std::size_t>(m));
        }
        // Writing out above 4 MiB keeps memory bounded however many frames are asked for.
        if (rows.size() > (1 << 22)) {
            csv << rows;
            rows.clear();
            text << lines;
            lines.clear();
        }
    }
    csv << rows;
    if (withText) text << lines;
    csv.close();
    text.close();
    // Made only after both streams are closed, so a run cut short earlier does not mark its files
    // as complete.
    std::ofstream(mark).close();
    return files;
}

}  // namespace h8::bench
