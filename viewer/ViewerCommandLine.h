#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace h8::viewer {

// What `h8view` was asked to do.
struct ViewerCommand {
    enum class Action { Window, Help, Version, Steps, ExportPng, Error };
    Action action = Action::Window;
    std::string file;    // the record (the window's: empty for the default)
    std::string output;  // --export-png's picture
    int width = 1920, height = 0;
    std::string error;  // what was wrong with the arguments
};

// The arguments after the program's name; the window toolkit's own options
// (-platform NAME, -display NAME, ...) are left to it.
ViewerCommand ParseViewerCommandLine(const std::vector<std::string>& args);

// A path from an argument (platform::ProgramArguments: UTF-8 on Windows, the
// system's own bytes elsewhere, which need not be UTF-8).
std::filesystem::path PathOfArgument(const std::string& text);
// A path as UTF-8 for the operator's eyes: bytes that are not UTF-8 are shown
// as U+FFFD, never thrown over.
std::string PathUtf8(const std::filesystem::path& path);

std::string ViewerHelpText(const std::string& defaultRecord);
std::string ViewerVersionText();

}  // namespace h8::viewer
