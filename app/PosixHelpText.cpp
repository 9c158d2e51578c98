#include "app/CommandLine.h"

namespace h8::app {

const char* HelpProgramName() {
    return "h8monitor";
}

const char* HelpWaysToEnd() {
    return "END, the close box, logging off or a signal (TERM, HUP, INT)";
}

std::string HelpFilesAndPorts() {
    return "  Mon0.ini  the settings: [COM] the line settings, [SET] the values last\n"
           "            sent (Ds is the D gain, changed there), [FORM] the window\n"
           "            position, [PORTS] the serial devices\n"
           "  ddd.dat   the data log, one line per frame received\n"
           "  ddd.csv   the record: values with their time, the port lost and back\n"
           "  h8monitor.log  the program's messages (also on stderr); past 1 MB it\n"
           "            moves to h8monitor.log.1\n"
           "A copy installed by the package keeps them in $XDG_DATA_HOME/h8monitor\n"
           "(~/.local/share/h8monitor when XDG_DATA_HOME is unset, empty or not an\n"
           "absolute path; the home from the password database when HOME is unset,\n"
           "empty or relative), never in its bin folder; any other copy keeps them\n"
           "beside its executable.  One copy runs per folder (the lock h8monitor.lock).\n"
           "\n"
           "Serial ports (COM1 to COM29):\n"
           "  A key COMn=device of the section [PORTS] names the device of COM n.\n"
           "  Without a key, COM n is /dev/ttyS(n-1) (COM1 is /dev/ttyS0).\n"
           "  Any other port present (a USB adapter, /dev/ttyUSB0, /dev/ttyACM0) gets the\n"
           "  lowest COM number from 1 to 28 that no key holds and whose /dev/ttyS device\n"
           "  is absent; the settings dialog lists every port with its number.  The first\n"
           "  time such a number is opened it is written into [PORTS], by the\n"
           "  /dev/serial/by-id link where the device has one, so the adapter keeps it.\n"
           "  Keys already present are never changed.  The user needs access to the\n"
           "  device: on Debian, membership of the group dialout.\n"
           "\n";
}

}  // namespace h8::app
