#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/FaultPlan.h"
#include "sim/SimFrames.h"
#include "sim/ThermalPlant.h"

namespace h8::sim {

struct SimOptions {
    std::string linkPath = "./ttyH8sim";  // symlink to the pseudo-terminal
    std::string devicePath;               // a real serial device instead of a pty
    int baud = 4800;                      // device only; the monitor's default line
    char parity = 'E';                    // device only: N, E or O
    int periodMs = 1000;
    double speedup = 1.0;
    bool fastFrames = false;  // shorten the period by the speed-up instead
    int frames = 0;           // stop after this many frames; 0 = no limit
    int lingerMs = 0;         // stay this long after the last frame or a hang-up
    // While this file exists no frame is sent (the oven runs on and
    // parameter frames are still read): frames that stop on command.
    std::string holdFile;
    bool keepLink = false;  // leave the link in place after a hang-up
    bool sendUnattached = false;
    std::optional<int> statusByte;  // byte 0; otherwise a sequence count
    std::string txLog;              // "-" is stdout
    std::string rxLog;
    bool quiet = false;
    bool timestamps = false;  // log when each frame's last byte was written
    PlantConfig plant;
    ControllerParams params;
    double heaterMax = 1.0;
    FaultConfig faults;

    // Wall-clock milliseconds between frames and simulated seconds per frame.
    int EffectivePeriodMs() const;
    double SimulatedSecondsPerFrame() const;
};

struct ParsedArgs {
    std::optional<SimOptions> options;  // empty on an error or --help
    bool help = false;
    std::string error;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace h8::sim
