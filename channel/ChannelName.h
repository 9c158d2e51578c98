#pragma once

#include <QString>
#include <filesystem>

namespace h8::channel {

// The server name of the monitor of `appDir` for this user: the same for
// every program of the user that names the same folder, another for another
// folder.  On Linux a socket path in the user's runtime folder, on Windows a
// pipe name.
QString ChannelName(const std::filesystem::path& appDir);

// The part every platform shares: the user and the folder, hashed.
QString ChannelKey(const std::filesystem::path& appDir);

}  // namespace h8::channel
