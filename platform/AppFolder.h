#pragma once

#include <filesystem>
#include <string>

namespace h8::platform {

// The folder that holds Mon0.ini, ddd.dat and ddd.csv.  A copy started from
// the folder the package installs the executable to (`installedBinDir`, fixed
// at build time) keeps them in the user's own folder for the program,
// `userDataDir`/h8monitor, or none (an empty path) when there is no such
// folder; any other copy keeps them beside the executable, whether or not
// that folder can be written.
std::filesystem::path ApplicationFolder(const std::filesystem::path& exeDir,
                                        const std::filesystem::path& installedBinDir,
                                        const std::filesystem::path& userDataDir);

// A folder of the XDG base directory rules: `value` (the variable's) when
// it is an absolute path; unset, empty or relative, which the rules say to
// ignore, `home`/`belowHome`; empty when `home` is no absolute path either.
std::filesystem::path XdgBaseFolder(const char* value, const char* home,
                                    const std::filesystem::path& belowHome);

// The user's own data folder, in which the program's folder lies: on
// Linux $XDG_DATA_HOME (~/.local/share, the home from the password database
// when HOME is unset, empty or relative), on Windows the local application
// data folder.  Empty when there is none.
std::filesystem::path UserDataFolder();

// ApplicationFolder of the running executable: the monitor's own folder, and
// the one the viewer installed beside it reads the record from.
std::filesystem::path ApplicationFolderInUse();

// The first start's settings: copies `firstStartIni` (the package's
// Mon0.ini, holding the design's D gain) to `iniPath` when no file is there;
// an existing file, even an empty one, is never replaced.  True when it copied.
bool SeedSettingsFile(const std::filesystem::path& iniPath,
                      const std::filesystem::path& firstStartIni);
// The same with the first-start file's text (a copy that carries no such
// file); nothing for an empty text.  True when it wrote.
bool SeedSettingsText(const std::filesystem::path& iniPath, const std::string& text);

// True when both name the same folder once links are followed.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace h8::platform
