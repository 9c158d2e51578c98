/*
 * Chooses the Qt platform to ask for and tells from a platform's name whether it reports window
 * positions, with the environment read through `env`.
 */
#include "app/DisplayPlatform.h"

namespace h8::app {

std::optional<std::string> PreferredPlatform(
    const std::function<std::string(const char* name)>& env, const std::vector<std::string>& args) {
    if (!env("QT_QPA_PLATFORM").empty()) return std::nullopt;
    for (std::size_t k = 1; k < args.size(); ++k) {
        // Whole options only: `-platformtheme` is not taken for a choice of platform.
        if (args[k] == "-platform" || args[k] == "--platform" ||
            args[k].rfind("-platform=", 0) == 0 || args[k].rfind("--platform=", 0) == 0) {
            return std::nullopt;
        }
    }
    const bool wayland = !env("WAYLAND_DISPLAY").empty() || env("XDG_SESSION_TYPE") == "wayland";
    if (!wayland || env("DISPLAY").empty()) return std::nullopt;
    // Wayland stays the fallback should the X server not answer.
    return std::string("xcb;wayland");
}

bool PlatformReportsWindowPosition(const std::string& platformName) {
    // A prefix match, so "wayland-egl" counts as Wayland too.
    return platformName.rfind("wayland", 0) != 0;
}

}  // namespace h8::app
