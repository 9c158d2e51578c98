#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace h8::app {

// The window toolkit's platform to ask for, when the user has chosen none
// (QT_QPA_PLATFORM, -platform).  The window places itself at the stored
// position, which a Wayland client cannot do, so in a Wayland session with
// an X server (XWayland, DISPLAY set) X11 comes first and Wayland is the
// fallback: "xcb;wayland".  Otherwise nothing is asked for.
std::optional<std::string> PreferredPlatform(
    const std::function<std::string(const char* name)>& env, const std::vector<std::string>& args);

// False for a platform on which a window cannot place itself nor learn its
// position (Wayland): the stored position is then kept as it was loaded.
bool PlatformReportsWindowPosition(const std::string& platformName);

}  // namespace h8::app
