#include "platform/DiagnosticLog.h"

#include <QDateTime>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/AppendFile.h"

namespace h8::platform {
namespace {

// Lines end as in the program's other text files beside Mon0.ini.
constexpr const char* kLineEnd = "\r\n";

struct Sink {
    std::mutex mutex;
    std::unique_ptr<DiagnosticLog> log;
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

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

void Diagnose(const std::string& line) {
    std::fprintf(stderr, "h8monitor: %s\n", line.c_str());
    std::fflush(stderr);
    Sink& sink = TheSink();
    const std::lock_guard<std::mutex> lock(sink.mutex);
    if (sink.log) {
        const QString time = QDateTime::currentDateTime().toString(Qt::ISODate);
        sink.log->Write(line, time.toStdString());
    }
}

void SetDiagnosticLog(const std::filesystem::path& path, std::uintmax_t capBytes) {
    Sink& sink = TheSink();
    const std::lock_guard<std::mutex> lock(sink.mutex);
    sink.log = path.empty() ? nullptr : std::make_unique<DiagnosticLog>(path, capBytes);
}

}  // namespace h8::platform
