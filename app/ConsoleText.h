#pragma once

#include <string>

namespace h8::app {

// What --help and --version print, where the user who asked sees it: stdout
// on Linux; on Windows the handle or console the program was started with
// (a window program has none of its own), else a message box.  False when
// it could not be shown.
bool ShowCommandLineText(const std::string& text);

// What a wrong command line said, where the user sees it: stderr on Linux;
// on Windows where ShowCommandLineText shows its text.
void ShowCommandLineError(const std::string& text);

}  // namespace h8::app
