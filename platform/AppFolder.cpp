#include "platform/AppFolder.h"

#include <QFile>

#include "platform/ExecutableFolder.h"

#ifndef H8_INSTALLED_BINDIR
#define H8_INSTALLED_BINDIR ""
#endif

namespace h8::platform {

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec) return false;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

bool SeedSettingsFile(const std::filesystem::path& iniPath,
                      const std::filesystem::path& firstStartIni) {
    std::error_code ec;
    if (firstStartIni.empty() || std::filesystem::exists(iniPath, ec) || ec) return false;
    // skip_existing: a file that appeared meanwhile stays as it is.
    return std::filesystem::copy_file(firstStartIni, iniPath,
                                      std::filesystem::copy_options::skip_existing, ec) &&
           !ec;
}

bool SeedSettingsText(const std::filesystem::path& iniPath, const std::string& text) {
    if (text.empty()) return false;
    QFile file(iniPath);
    // NewOnly: a file that is there, or appeared meanwhile, stays as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    const bool written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                         static_cast<qint64>(text.size());
    return file.flush() && written;
}

std::filesystem::path XdgBaseFolder(const char* value, const char* home,
                                    const std::filesystem::path& belowHome) {
    if (value != nullptr && std::filesystem::path(value).is_absolute()) return value;
    if (home != nullptr && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / belowHome;
    }
    return {};
}

std::filesystem::path ApplicationFolder(const std::filesystem::path& exeDir,
                                        const std::filesystem::path& installedBinDir,
                                        const std::filesystem::path& userDataDir) {
    if (!SameFolder(exeDir, installedBinDir)) return exeDir;
    // Never the install folder itself, which holds other users' programs.
    if (userDataDir.empty() || !userDataDir.is_absolute()) return {};
    return userDataDir / "h8monitor";
}

std::filesystem::path ApplicationFolderInUse() {
    return ApplicationFolder(ExecutableFolder(), H8_INSTALLED_BINDIR, UserDataFolder());
}

}  // namespace h8::platform
