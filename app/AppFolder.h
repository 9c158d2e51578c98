#pragma once

#include <filesystem>

namespace h8::app {

// The folder that holds Mon0.ini and ddd.dat.  A copy started from the
// folder the package installs the executable to (`installedBinDir`, fixed at
// build time) keeps them in the user's own folder for the program,
// `userDataDir`/h8monitor; any other copy keeps them beside the executable,
// whether or not that folder can be written.
std::filesystem::path ApplicationFolder(const std::filesystem::path& exeDir,
                                        const std::filesystem::path& installedBinDir,
                                        const std::filesystem::path& userDataDir);

// The first start's settings: copies `firstStartIni` (the package's
// Mon0.ini, holding the design's D gain) to `iniPath` when no file is there;
// an existing file, even an empty one, is never replaced.  True when it copied.
bool SeedSettingsFile(const std::filesystem::path& iniPath,
                      const std::filesystem::path& firstStartIni);

// True when both name the same folder once links are followed.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace h8::app
