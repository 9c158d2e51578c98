#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "support/Pty.h"

namespace h8::test {

TempDir::TempDir() {
    static unsigned counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto candidate = base / ("h8test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                       std::to_string(counter++));
        if (::CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace h8::test
