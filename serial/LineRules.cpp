/*
 * Works out what an open asks of the port, as plain values with no device call. ChangeLineSettings
 * starts from the record the port reported and takes its speed from BaudRateForIndex; a stop-bit
 * or flow position without a rule here leaves the reported value standing.
 */
#include "serial/LineRules.h"

#include <cmath>

namespace h8::serial {

Timeouts PortTimeouts() {
    Timeouts t;
    t.readIntervalMs = 100;
    t.readPerByteMs = 1;
    t.readBaseMs = 100;
    t.writePerByteMs = 1;
    t.writeBaseMs = 100;
    return t;
}

// Index 4 gives 600 * 16 = 9600; index 7 needs its own case because the formula would give 76800.
std::int64_t BaudRateForIndex(std::int16_t index, std::int64_t present) {
    switch (index) {
        case 7:
            return 56000;
        case 8:
            return 57600;
        case 9:
            return 115200;
        case 10:
        case 11:
            return present;
        default:
            break;
    }
    // nearbyint rounds in the default mode: to nearest, a half to even.
    const double speed = std::nearbyint(600.0 * std::pow(2.0, index));
    // Anything past 2^40 is as refused as 2^22; cap it before the conversion,
    // which would be undefined for infinity.
    constexpr double kCap = 1099511627776.0;
    // Index 31 comes to about 1.29e12, above the cap, so 2^40 is returned.
    return static_cast<std::int64_t>(speed > kCap ? kCap : speed);
}

LineSettings ChangeLineSettings(const CommSettings& settings, LineSettings reported) {
    LineSettings line = reported;
    line.baudRate = BaudRateForIndex(settings.baudRate, reported.baudRate);
    // Position 0 means 7 data bits and position 1 means 8.
    line.dataBits = settings.dataSize + 7;
    line.parity = settings.parity;
    if (settings.stopBit == 0) {
        line.stopBits = kOneStopBit;
    } else if (settings.stopBit == 1) {
        line.stopBits = kTwoStopBits;
    }
    if (settings.xFlow == 0) {
        line.xonXoffOut = false;
        line.xonXoffIn = false;
    } else if (settings.xFlow == 1) {
        line.xonChar = 0x11;
        line.xoffChar = 0x13;
        line.xonLimit = 100;
        line.xoffLimit = 100;
        line.xonXoffOut = true;
        line.xonXoffIn = true;
    }
    return line;
}

}  // namespace h8::serial
