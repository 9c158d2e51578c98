#pragma once

#include <memory>
#include <string>

#include "serial/ComPorts.h"
#include "serial/SerialDevice.h"

namespace h8::settings {
class IniFile;
}

namespace h8::serial {

class ComPortMap;

// True for a pseudo-terminal named by its number (/dev/pts/3): once it is
// gone the number goes to whichever terminal opens next, so the name no
// longer stands for the device that was lost.
bool NumberedPseudoTerminal(const std::string& deviceName);

// The serial device of the platform the program runs on: terminal devices
// on Linux (COMn found through `map`, which must outlive the result), the
// COM ports themselves on Windows.
std::unique_ptr<SerialDevice> MakePlatformSerialDevice(const ComPortMap& map);

}  // namespace h8::serial
