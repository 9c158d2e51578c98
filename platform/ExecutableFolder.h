#pragma once

#include <filesystem>

namespace h8::platform {

// The folder that holds the running executable, from the module's own path
// (not argv[0] or the current directory, which a shortcut can set anywhere).
std::filesystem::path ExecutableFolder();

}  // namespace h8::platform
