/*
 * Passes the XDG_DATA_HOME and HOME values, null when unset, to XdgBaseFolder with the default
 * subfolder.
 */
#include <cstdlib>

#include "app/AppFolder.h"

namespace h8::app {

std::filesystem::path UserDataFolder() {
    return XdgBaseFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), ".local/share");
}

}  // namespace h8::app
