/*
 * Builds the user's data folder from XDG_DATA_HOME, HOME and .local/share.
 */
#include <cstdlib>

#include "session/AppFolder.h"

namespace h8::session {

std::filesystem::path UserDataFolder() {
    return XdgBaseFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), ".local/share");
}

}  // namespace h8::session
