#pragma once

#include <string>

namespace h8::app {

// What --help and --version print, where the user who asked sees it: stdout
// on Linux; on Windows the handle or console the program was started with
// (a window program has none of its own), else a message box.  False when
// it could not be shown.
// Where a box is needed it makes an application of its own from `argc`,
// `argv` (app/CommandLineBox.h).
bool ShowCommandLineText(const std::string& text, int& argc, char** argv);

// What a wrong command line said, where the user sees it: stderr on Linux;
// on Windows where ShowCommandLineText shows its text.
void ShowCommandLineError(const std::string& text, int& argc, char** argv);

}  // namespace h8::app
