/*
 * Turns the command line into options, opens the logs and the line, and runs the simulator until
 * it finishes or a signal sets the shared stop flag. Usage and log errors return before the line
 * is opened. A standard exception from opening or running ends with kExitOpenFailed.
 */
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/SimLink.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

namespace {

std::atomic<bool> g_stop{false};

// Just sets the flag, as little is allowed in a signal handler; Run tests it on each pass and then
// returns normally.
void OnSignal(int) {
    g_stop.store(true);
}

// "-" is stdout; a file is appended to, so several runs can share one log.
std::ostream* OpenLog(const std::string& path, std::unique_ptr<std::ofstream>& holder) {
    if (path.empty()) return nullptr;
    if (path == "-") return &std::cout;
    holder = std::make_unique<std::ofstream>(path, std::ios::app);
    if (!*holder) return nullptr;
    return holder.get();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace h8::sim;
    const ParsedArgs parsed = ParseArgs({argv + 1, argv + argc});
    if (parsed.help) {
        std::cout << HelpText();
        return kExitDone;
    }
    if (!parsed.options) {
        std::cerr << "h8sim: " << parsed.error << "\n(try h8sim --help)\n";
        return kExitUsage;
    }
    const SimOptions& o = *parsed.options;

    // Declared outside the try block so the files outlive the simulator, which holds plain
    // pointers to them.
    std::unique_ptr<std::ofstream> txFile, rxFile;
    std::ostream* tx = OpenLog(o.txLog, txFile);
    std::ostream* rx = OpenLog(o.rxLog, rxFile);
    // OpenLog returns null both for an empty path and for a failed open; the path tells them
    // apart.
    if ((!o.txLog.empty() && !tx) || (!o.rxLog.empty() && !rx)) {
        std::cerr << "h8sim: cannot open a log file\n";
        return kExitUsage;
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a closed pipe, such as a piped stdout log, then fails instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        SimLink link = o.devicePath.empty() ? SimLink::OpenPty(o.linkPath)
                                            : SimLink::OpenDevice(o.devicePath, o.baud, o.parity);
        if (!o.quiet) {
            std::cerr << "h8sim: line " << link.SlavePath();
            if (!link.LinkPath().empty()) std::cerr << " linked as " << link.LinkPath();
            std::cerr << ", a frame every " << o.EffectivePeriodMs() << " ms\n";
        }
        Simulator sim(o, link, tx, rx, &std::cerr);
        const ExitStatus status = sim.Run(g_stop);
        if (!o.quiet) std::cerr << "h8sim: " << sim.FramesSent() << " frames sent\n";
        return status;
    } catch (const std::exception& e) {
        std::cerr << "h8sim: " << e.what() << '\n';
        return kExitOpenFailed;
    }
}
