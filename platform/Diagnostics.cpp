#include "platform/Diagnostics.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace h8::platform {
namespace {

std::mutex& WriterMutex() {
    static std::mutex mutex;
    return mutex;
}

DiagnosticWriter& Writer() {
    static DiagnosticWriter writer;
    return writer;
}

}  // namespace

std::string DiagnosticLine(std::string_view text) {
    std::string line(kDiagnosticPrefix);
    line.append(text);
    line.push_back('\n');
    return line;
}

void WriteDiagnostics(std::string_view text) {
    if (text.empty()) return;
    const std::lock_guard lock(WriterMutex());
    if (const DiagnosticWriter& writer = Writer()) {
        writer(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DiagnosticWriter SetDiagnosticWriter(DiagnosticWriter writer) {
    const std::lock_guard lock(WriterMutex());
    return std::exchange(Writer(), std::move(writer));
}

}  // namespace h8::platform
