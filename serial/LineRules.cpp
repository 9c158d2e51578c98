#include "serial/LineRules.h"

#include <cmath>

namespace h8::serial {

Timeouts PortTimeouts() {
    Timeouts t;
    t.ReadIntervalTimeout = 100;
    t.ReadTotalTimeoutMultiplier = 1;
    t.ReadTotalTimeoutConstant = 100;
    t.WriteTotalTimeoutMultiplier = 1;
    t.WriteTotalTimeoutConstant = 100;
    return t;
}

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
    return static_cast<std::int64_t>(speed > kCap ? kCap : speed);
}

LineSettings ChangeLineSettings(const CommSettings& settings, LineSettings reported) {
    LineSettings dcb = reported;
    dcb.BaudRate = BaudRateForIndex(settings.baudRate, reported.BaudRate);
    dcb.ByteSize = settings.dataSize + 7;
    dcb.Parity = settings.parity;
    if (settings.stopBit == 0) {
        dcb.StopBits = kOneStopBit;
    } else if (settings.stopBit == 1) {
        dcb.StopBits = kTwoStopBits;
    }
    if (settings.xFlow == 0) {
        dcb.fOutX = false;
        dcb.fInX = false;
    } else if (settings.xFlow == 1) {
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.XonLim = 100;
        dcb.XoffLim = 100;
        dcb.fOutX = true;
        dcb.fInX = true;
    }
    return dcb;
}

}  // namespace h8::serial
