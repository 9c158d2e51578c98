/*
 * Hands XDG_DATA_HOME, HOME and .local/share to XdgBaseFolder; an unset variable arrives as null.
 */
#include <cstdlib>

#include "platform/AppFolder.h"

namespace h8::platform {

std::filesystem::path UserDataFolder() {
    return XdgBaseFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), ".local/share");
}

}  // namespace h8::platform
