#include "app/CommandLine.h"

#include "platform/ProcessExit.h"

#ifndef H8_VERSION
#define H8_VERSION "unknown"
#endif

namespace h8::app {
namespace {

using platform::ExitStatus;

std::string Status(ExitStatus status, const char* when) {
    return "  " + std::to_string(static_cast<int>(status)) + "  " + when + "\n";
}

}  // namespace

CommandLineAction ParseCommandLine(const std::vector<std::string>& args) {
    for (std::size_t k = 1; k < args.size(); ++k) {
        if (args[k] == "--") break;
        if (args[k] == "--help" || args[k] == "-h") return CommandLineAction::Help;
        if (args[k] == "--version") return CommandLineAction::Version;
    }
    return CommandLineAction::Run;
}

std::string ExitStatusText() {
    return "Exit status:\n" +
           Status(ExitStatus::Normal,
                  "ended by END, the close box, logging off or a signal (TERM, HUP, INT)") +
           Status(ExitStatus::AlreadyRunning,
                  "another copy already runs with this folder (すでに起動されています。)") +
           Status(ExitStatus::PortNotOpened,
                  "the port did not open at start-up (通信ポートのオープンに失敗しました。)") +
           Status(ExitStatus::PortNotInitialised,
                  "the port could not be set up (通信ポートの初期化に失敗しました)") +
           Status(ExitStatus::TransmitAbandoned,
                  "a transmission failed and was answered with 中止 (Abort)");
}

std::string VersionText() {
    return std::string("h8monitor ") + H8_VERSION + "\n";
}

}  // namespace h8::app
