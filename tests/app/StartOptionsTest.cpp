#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "app/CommandLine.h"
#include "app/DisplayPlatform.h"
#include "platform/AppFolder.h"
#include "platform/ProcessExit.h"
#include "support/Pty.h"

namespace h8::app {
namespace {

namespace fs = std::filesystem;
using platform::ApplicationFolder;
using platform::SeedSettingsFile;
using platform::UserDataFolder;
using platform::XdgBaseFolder;

class ApplicationFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(copy);
        fs::create_symlink(bin, linkToBin);
    }
    test::TempDir dir;
    const fs::path bin = fs::path(dir.Path()) / "usr" / "bin";
    const fs::path copy = fs::path(dir.Path()) / "lab" / "monitor";
    const fs::path linkToBin = fs::path(dir.Path()) / "bin";
    const fs::path data = fs::path(dir.Path()) / "home" / ".local" / "share";
};

TEST_F(ApplicationFolderTest, TheInstalledCopyUsesTheUsersFolderAnyOtherItsOwn) {
    struct Case {
        const char* name;
        fs::path exeDir;
        fs::path userData;
        fs::path expected;
    };
    const Case cases[] = {
        {"installed", bin, data, data / "h8monitor"},
        {"installed_reached_through_a_link", linkToBin, data, data / "h8monitor"},
        {"installed_with_a_trailing_slash", bin.string() + "/", data, data / "h8monitor"},
        {"another_copy", copy, data, copy},
        {"a_copy_in_a_folder_below_the_installed_one", bin / "old", data, bin / "old"},
        // Never the install folder: none at all (the program refuses to start).
        {"installed_without_a_user_folder", bin, "", ""},
        {"installed_with_a_relative_user_folder", bin, "share", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationFolder(c.exeDir, bin, c.userData), c.expected) << c.name;
    }
    EXPECT_EQ(ApplicationFolder(copy, "", data), copy) << "no install folder known";
}

TEST_F(ApplicationFolderTest, AReadOnlyCopyKeepsItsOwnFolder) {
    // Whether the folder can be written never decides (as root every folder can).
    ASSERT_EQ(::chmod(copy.c_str(), 0555), 0);
    EXPECT_EQ(ApplicationFolder(copy, bin, data), copy);
    ::chmod(copy.c_str(), 0755);
}

TEST_F(ApplicationFolderTest, TheFirstStartGetsThePackagesSettingsNeverOverAFile) {
    const fs::path shipped = fs::path(dir.Path()) / "Mon0.ini.shipped";
    { std::ofstream(shipped) << "[SET]\nDs= 0\n"; }
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const fs::path ini = copy / "Mon0.ini";
    EXPECT_TRUE(SeedSettingsFile(ini, shipped));
    EXPECT_EQ(read(ini), "[SET]\nDs= 0\n");

    // The operator's file stays, an empty one too.
    for (const std::string own : {"[SET]\nDs= 2.5\n", ""}) {
        { std::ofstream(ini, std::ios::trunc) << own; }
        EXPECT_FALSE(SeedSettingsFile(ini, shipped)) << own;
        EXPECT_EQ(read(ini), own);
    }
    // No package file (a build run from its folder): nothing made.
    const fs::path other = copy / "other" / "Mon0.ini";
    fs::create_directories(other.parent_path());
    EXPECT_FALSE(SeedSettingsFile(other, ""));
    EXPECT_FALSE(SeedSettingsFile(other, fs::path(dir.Path()) / "missing.ini"));
    EXPECT_FALSE(fs::exists(other));
}

// The XDG base directory rules: an absolute value stands; unset, empty or
// relative (which the rules say to ignore) falls back below the home folder.
TEST(XdgBaseFolderTest, AnAbsoluteValueOrTheFolderBelowHome) {
    const struct {
        const char* name;
        const char* value;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"absolute", "/srv/data", "/home/op", "/srv/data"},
        {"absolute_with_a_trailing_slash", "/srv/data/", "/home/op", "/srv/data/"},
        {"unset", nullptr, "/home/op", "/home/op/.local/share"},
        {"empty", "", "/home/op", "/home/op/.local/share"},
        {"relative", "share", "/home/op", "/home/op/.local/share"},
        {"relative_with_dot", "./data", "/home/op", "/home/op/.local/share"},
        {"tilde_is_not_expanded", "~/data", "/home/op", "/home/op/.local/share"},
        {"relative_without_a_home", "share", nullptr, ""},
        {"unset_with_a_relative_home", nullptr, "op", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgBaseFolder(c.value, c.home, ".local/share"), c.expected) << c.name;
    }
}

// The same rules from the environment, as the program reads it, and the
// folder an installed copy then uses: never the install folder itself.
TEST_F(ApplicationFolderTest, AnInstalledCopyWithARelativeXdgDataHomeUsesTheHomeFolder) {
    const std::string home = (fs::path(dir.Path()) / "home").string();
    const struct {
        const char* name;
        const char* xdgDataHome;
        fs::path expected;
    } cases[] = {
        {"absolute", "/srv/data", fs::path("/srv/data") / "h8monitor"},
        {"relative", "share", fs::path(home) / ".local/share/h8monitor"},
        {"dot", ".", fs::path(home) / ".local/share/h8monitor"},
        {"empty", "", fs::path(home) / ".local/share/h8monitor"},
        {"unset", nullptr, fs::path(home) / ".local/share/h8monitor"},
    };
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> oldXdg = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        if (c.xdgDataHome) {
            ::setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(ApplicationFolder(bin, bin, UserDataFolder()), c.expected) << c.name;
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    if (oldXdg) {
        ::setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST(CommandLineTest, HelpAndVersionAnswerToolkitOptionsRunAnythingElseIsAnError) {
    const struct {
        std::vector<std::string> args;
        CommandLineAction action;
        const char* error;  // a part of what the error says
    } cases[] = {
        {{"h8monitor"}, CommandLineAction::Run, ""},
        {{"h8monitor", "--help"}, CommandLineAction::Help, ""},
        {{"h8monitor", "-h"}, CommandLineAction::Help, ""},
        {{"h8monitor", "/?"}, CommandLineAction::Help, ""},
        {{"h8monitor", "--version"}, CommandLineAction::Version, ""},
        {{"h8monitor", "-platform", "xcb", "--version"}, CommandLineAction::Version, ""},
        {{"h8monitor", "-platform", "xcb"}, CommandLineAction::Run, ""},
        {{"h8monitor", "-reverse", "-style", "fusion"}, CommandLineAction::Run, ""},
        {{"h8monitor", "--platform", "xcb", "-style=fusion"}, CommandLineAction::Run, ""},
        {{"h8monitor", "-qmljsdebugger=port:1234"}, CommandLineAction::Run, ""},
        {{"h8monitor", "--"}, CommandLineAction::Run, ""},
        {{"h8monitor", "--", "--help"}, CommandLineAction::Error, "unexpected argument --help"},
        {{"h8monitor", "--helpme"}, CommandLineAction::Error, "unknown option --helpme"},
        {{"h8monitor", "--verison"}, CommandLineAction::Error, "unknown option --verison"},
        {{"h8monitor", "file"}, CommandLineAction::Error, "unexpected argument file"},
        {{"h8monitor", "-"}, CommandLineAction::Error, "unexpected argument -"},
        {{"h8monitor", "-platform"}, CommandLineAction::Error, "-platform needs a value"},
        {{"h8monitor", "--verison", "--help"}, CommandLineAction::Error, "--verison"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.args, &error), c.action) << c.args.back();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.action != CommandLineAction::Error) {
            EXPECT_TRUE(error.empty()) << error;
        }
    }
    const std::string said = UsageErrorText("unknown option --verison");
    EXPECT_EQ(said.rfind("h8monitor: unknown option --verison\nUsage: ", 0), 0u) << said;
}

TEST(CommandLineTest, HelpNamesTheFolderTheFilesAndThePortRules) {
    const std::string help = HelpText("/home/lab/.local/share/h8monitor");
    for (const char* part :
         {"/home/lab/.local/share/h8monitor", "Mon0.ini", "ddd.dat", "ddd.csv", "h8monitor.log",
          "[PORTS]", "/dev/ttyS(n-1)", "/dev/serial/by-id", "dialout", "--version"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(VersionText().rfind("h8monitor 1", 0), 0u) << VersionText();
}

// Each way the program ends has its own status, and --help lists each one
// with the message the operator saw.
TEST(CommandLineTest, HelpListsADistinctExitStatusForEachFailure) {
    using platform::ExitStatus;
    const std::string help = HelpText("/f");
    const struct {
        ExitStatus status;
        const char* mentions;
    } cases[] = {
        {ExitStatus::Normal, "END"},
        {ExitStatus::AlreadyRunning, "すでに起動されています。"},
        {ExitStatus::PortNotOpened, "通信ポートのオープンに失敗しました。"},
        {ExitStatus::PortNotInitialised, "通信ポートの初期化に失敗しました"},
        {ExitStatus::TransmitAbandoned, "中止"},
        {ExitStatus::BadArguments, "unknown option"},
        {ExitStatus::NoUserFolder, "no home folder"},
    };
    const auto section = help.find("Exit status:\n");
    ASSERT_NE(section, std::string::npos) << help;
    std::set<int> seen;
    for (const auto& c : cases) {
        const int value = static_cast<int>(c.status);
        EXPECT_TRUE(seen.insert(value).second) << value << " used twice";
        EXPECT_EQ(value == 0, c.status == ExitStatus::Normal);
        const std::string line = "  " + std::to_string(value) + "  ";
        const auto at = help.find(line, section);
        ASSERT_NE(at, std::string::npos) << line << "\n" << help;
        const std::string text = help.substr(at, help.find('\n', at) - at);
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
}

TEST(DisplayPlatformTest, X11FirstInAWaylandSessionUnlessTheUserChose) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"x11_session",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
         {"h8monitor"},
         std::nullopt},
        {"wayland_with_xwayland",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         {"h8monitor"},
         "xcb;wayland"},
        {"wayland_only", {{"WAYLAND_DISPLAY", "wayland-0"}}, {"h8monitor"}, std::nullopt},
        {"session_type_with_display",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}},
         {"h8monitor"},
         "xcb;wayland"},
        {"user_chose_by_environment",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         {"h8monitor"},
         std::nullopt},
        {"user_chose_by_argument",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"h8monitor", "-platform", "wayland"},
         std::nullopt},
        {"user_chose_by_long_argument",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"h8monitor", "--platform", "wayland"},
         std::nullopt},
        {"no_session", {}, {"h8monitor"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto env = [&c](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        EXPECT_EQ(PreferredPlatform(env, c.args), c.expected) << c.name;
    }
}

TEST(DisplayPlatformTest, OnlyWaylandCannotReportThePosition) {
    for (const char* name : {"xcb", "offscreen", "windows", "minimal"}) {
        EXPECT_TRUE(PlatformReportsWindowPosition(name)) << name;
    }
    for (const char* name : {"wayland", "wayland-egl"}) {
        EXPECT_FALSE(PlatformReportsWindowPosition(name)) << name;
    }
}

}  // namespace
}  // namespace h8::app
