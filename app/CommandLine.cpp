#include "app/CommandLine.h"

#ifndef H8_VERSION
#define H8_VERSION "unknown"
#endif

namespace h8::app {

CommandLineAction ParseCommandLine(const std::vector<std::string>& args) {
    for (std::size_t k = 1; k < args.size(); ++k) {
        if (args[k] == "--") break;
        if (args[k] == "--help" || args[k] == "-h") return CommandLineAction::Help;
        if (args[k] == "--version") return CommandLineAction::Version;
    }
    return CommandLineAction::Run;
}

std::string VersionText() {
    return std::string("h8monitor ") + H8_VERSION + "\n";
}

}  // namespace h8::app
