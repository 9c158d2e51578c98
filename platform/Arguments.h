#pragma once

#include <string>
#include <vector>

namespace h8::platform {

// The program's arguments after its name, as UTF-8 whatever the system's
// code page: on Windows from the system's wide command line (argv there
// holds only what the ANSI code page can say: a Japanese folder name would
// come out as question marks), elsewhere argv as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The window toolkit's own options (QGuiApplication's and QApplication's),
// which the programs leave to it: -platform NAME, -display NAME, -reverse ...
// (also spelled --platform NAME, -platform=NAME).  Flag for an option whose
// value, if any, is in the argument itself.
enum class ToolkitOption { None, Flag, WithValue };
ToolkitOption ToolkitOptionOf(const std::string& arg);

}  // namespace h8::platform
