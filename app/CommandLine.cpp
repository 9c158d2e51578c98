#include "app/CommandLine.h"

#include "platform/Arguments.h"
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

std::string UsageLine() {
    return std::string("Usage: ") + HelpProgramName() + " [--help] [--version]\n";
}

}  // namespace

CommandLineAction ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    auto fail = [error](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return CommandLineAction::Error;
    };
    bool options = true;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--help" || a == "-h" || a == "/?")) {
            return CommandLineAction::Help;
        } else if (!options || a.empty() || a[0] != '-' || a == "-") {
            // The monitor takes no file: its files are those of its folder.
            return fail("unexpected argument " + a);
        } else if (a == "--version") {
            return CommandLineAction::Version;
        } else if (const auto toolkit = platform::ToolkitOptionOf(a);
                   toolkit == platform::ToolkitOption::WithValue) {
            if (++k == args.size()) return fail(a + " needs a value");
        } else if (toolkit == platform::ToolkitOption::None) {
            return fail("unknown option " + a);
        }
    }
    return CommandLineAction::Run;
}

std::string UsageErrorText(const std::string& error) {
    return std::string("h8monitor: ") + error + "\n" + UsageLine() + "(" + HelpProgramName() +
           " --help tells more)\n";
}

std::string ExitStatusText() {
    return "Exit status:\n" +
           Status(ExitStatus::Normal, std::string("ended by ") + HelpWaysToEnd() +
                                          ",\n     also while start-up asks or shows the settings "
                                          "dialog") +
           Status(ExitStatus::BadArguments, "an unknown option or an argument (the usage said)") +
           Status(ExitStatus::AlreadyRunning, Told("another copy already runs with this folder",
                                                   session::messages::kAlreadyRunning)) +
           Status(ExitStatus::PortNotOpened,
                  Told("the port did not open at start-up", session::messages::kPortOpenFailed)) +
           Status(ExitStatus::PortNotInitialised,
                  Told("the port could not be set up", session::messages::kInitFailed)) +
           Status(ExitStatus::TransmitAbandoned,
                  "a transmission failed and was answered with 中止 (Abort)") +
           Status(ExitStatus::NoUserFolder,
                  "an installed copy found no home folder for its files (HOME unset or\n"
                  "     relative and no home in the password database)");
}

std::string HelpText(const std::string& folder) {
    return UsageLine() +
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
