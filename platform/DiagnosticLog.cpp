#include "platform/DiagnosticLog.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/AppendFile.h"
#include "platform/Diagnostics.h"
#include "platform/LocalTime.h"

namespace h8::platform {
namespace {

// Lines end as in the program's other text files beside Mon0.ini.
constexpr const char* kLineEnd = "\r\n";

}  // namespace

DiagnosticLog::DiagnosticLog(std::filesystem::path path, std::uintmax_t capBytes)
    : path_(std::move(path)), capBytes_(capBytes) {}

std::filesystem::path DiagnosticLog::OlderPath() const {
    std::filesystem::path older = path_;
    older += ".1";
    return older;
}

bool DiagnosticLog::Write(const std::string& line, const std::string& time) {
    const std::string text = time + " " + line + kLineEnd;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path_, ec);
    if (!ec && size > 0 && size + text.size() > capBytes_) {
        // The older half goes; a failed move leaves the file to grow on
        // rather than losing what it holds.
        std::filesystem::rename(path_, OlderPath(), ec);
    }
    AppendFile file(path_);
    if (!file.Open()) return false;
    const bool written = file.Write(text);
    file.Close();
    return written;
}

void SetDiagnosticLog(const std::filesystem::path& path, std::uintmax_t capBytes) {
    if (path.empty()) {
        SetDiagnosticWriter({});
        return;
    }
    auto log = std::make_shared<DiagnosticLog>(path, capBytes);
    auto mutex = std::make_shared<std::mutex>();
    SetDiagnosticWriter([log, mutex](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        // With its offset from UTC, as the record's times.
        const std::string time = IsoLocalTime(LocalTimeNow());
        const std::lock_guard<std::mutex> lock(*mutex);
        // Whole lines, each "h8monitor: ..." and its newline: the file gets
        // each without the prefix, after its time.
        while (!text.empty()) {
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            if (line.starts_with(kDiagnosticPrefix)) line.remove_prefix(kDiagnosticPrefix.size());
            log->Write(std::string(line), time);
        }
    });
}

}  // namespace h8::platform
