#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace h8::platform {

// The program's log file: every diagnostic line with its local time, the
// file opened and closed again for each line (as the data log), kept below
// a size by moving it to "<name>.1" (replacing an older one) before a line
// would take it past `capBytes`.  A file that cannot be written loses the
// line; the line still reaches stderr.
class DiagnosticLog {
  public:
    static constexpr std::uintmax_t kDefaultCapBytes = 1024 * 1024;
    static constexpr const char* kFileName = "h8monitor.log";

    explicit DiagnosticLog(std::filesystem::path path, std::uintmax_t capBytes = kDefaultCapBytes);

    // Appends "<time> <line>" and a line end; false when it did not go.
    bool Write(const std::string& line, const std::string& time);

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path OlderPath() const;

  private:
    std::filesystem::path path_;
    std::uintmax_t capBytes_;
};

// Where the diagnostics (platform/Diagnostics.h) go from now on besides
// stderr: each line, without its prefix, into the log file at `path`
// (empty: stderr only).
void SetDiagnosticLog(const std::filesystem::path& path,
                      std::uintmax_t capBytes = DiagnosticLog::kDefaultCapBytes);

}  // namespace h8::platform
