#include <gtest/gtest.h>

#include <string>

#include "app/CommandLine.h"

namespace h8::app {
namespace {

// The Windows text speaks of Windows: its COM ports and the folder beside
// the executable, none of the Linux port rules or folders.
TEST(WinHelpTextTest, NamesTheFolderTheFilesAndWindowsPortsOnly) {
    const std::string folder = "C:\\Users\\lab\\AppData\\Local\\Programs\\H8 Monitor";
    const std::string help = HelpText(folder);
    for (const char* part : {folder.c_str(), "Mon0.ini", "ddd.dat", "ddd.csv", "h8monitor.log",
                             "Ds", "COM1 to COM29", "Device Manager", "--version"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    for (const char* part : {"[PORTS]", "/dev", "dialout", "XDG", ".local/share", "by-id"}) {
        EXPECT_EQ(help.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace h8::app
