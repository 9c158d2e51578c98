#pragma once

#include <string>
#include <vector>

namespace h8::app {

enum class CommandLineAction { Run, Help, Version, Error };

// --help / -h and --version answer and end; the window toolkit's own
// options (-platform NAME, -display NAME ...) are left to it.  Anything
// else (an unknown option, a file name) is an Error, said in `error`.
CommandLineAction ParseCommandLine(const std::vector<std::string>& args,
                                   std::string* error = nullptr);

// What a wrong command line ends with: the error and the usage line.
std::string UsageErrorText(const std::string& error);

// What --help prints: what the program does, the folder and files it uses,
// and how COM numbers reach devices, then the options and ExitStatusText.
std::string HelpText(const std::string& folder);

// The platform's own part of the help, one file per platform: the
// executable's name, and the files and serial ports in that platform's terms.
const char* HelpProgramName();
std::string HelpFilesAndPorts();
// The ways the program ends with status 0, in that platform's terms.
const char* HelpWaysToEnd();

// The exit statuses, the same on every platform.
std::string ExitStatusText();

std::string VersionText();

}  // namespace h8::app
