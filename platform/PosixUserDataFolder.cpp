#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/AppFolder.h"

namespace h8::platform {

std::filesystem::path UserDataFolder() {
    // A HOME that is unset, empty or relative (a start from cron, a service,
    // `env -i`) is no home: the password database knows the user's.
    const char* home = std::getenv("HOME");
    std::string known;
    if (home == nullptr || !std::filesystem::path(home).is_absolute()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
            known = user->pw_dir;
        }
        home = known.c_str();
    }
    return XdgBaseFolder(std::getenv("XDG_DATA_HOME"), home, ".local/share");
}

}  // namespace h8::platform
