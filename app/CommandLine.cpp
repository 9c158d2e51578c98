#include "app/CommandLine.h"

#include "platform/ProcessExit.h"
#include "session/Messages.h"

#ifndef H8_VERSION
#define H8_VERSION "unknown"
#endif

namespace h8::app {
namespace {

using platform::ExitStatus;

std::string Status(ExitStatus status, const std::string& when) {
    return "  " + std::to_string(static_cast<int>(status)) + "  " + when + "\n";
}

// The reason with the message box's own text, as the operator saw it.
std::string Told(const char* reason, const char* message) {
    return std::string(reason) + " (" + message + ")";
}

}  // namespace

CommandLineAction ParseCommandLine(const std::vector<std::string>& args) {
    for (std::size_t k = 1; k < args.size(); ++k) {
        if (args[k] == "--") break;
        if (args[k] == "--help" || args[k] == "-h" || args[k] == "/?")
            return CommandLineAction::Help;
        if (args[k] == "--version") return CommandLineAction::Version;
    }
    return CommandLineAction::Run;
}

std::string ExitStatusText() {
    return "Exit status:\n" +
           Status(ExitStatus::Normal, std::string("ended by ") + HelpWaysToEnd()) +
           Status(ExitStatus::AlreadyRunning, Told("another copy already runs with this folder",
                                                   session::messages::kAlreadyRunning)) +
           Status(ExitStatus::PortNotOpened,
                  Told("the port did not open at start-up", session::messages::kPortOpenFailed)) +
           Status(ExitStatus::PortNotInitialised,
                  Told("the port could not be set up", session::messages::kInitFailed)) +
           Status(ExitStatus::TransmitAbandoned,
                  "a transmission failed and was answered with 中止 (Abort)");
}

std::string HelpText(const std::string& folder) {
    return std::string("Usage: ") + HelpProgramName() +
           " [--help] [--version]\n"
           "\n"
           "H8 Monitor watches a PID temperature controller on a serial line: it shows\n"
           "every frame the controller sends, plots its two values on a trend chart and\n"
           "appends them to the data log, and sends the set temperature and the P, I and\n"
           "D gains typed into its window.  Started without arguments it opens its window.\n"
           "\n"
           "Folder in use: " +
           folder + "\n" + HelpFilesAndPorts() +
           "Options:\n"
           "  -h, --help, /?  show this text and end\n"
           "  --version       show the version and end\n"
           "\n" +
           ExitStatusText();
}

std::string VersionText() {
    return std::string("h8monitor ") + H8_VERSION + "\n";
}

}  // namespace h8::app
