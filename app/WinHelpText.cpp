#include "app/CommandLine.h"

namespace h8::app {

const char* HelpProgramName() {
    return "h8monitor.exe";
}

const char* HelpWaysToEnd() {
    return "END, the close box, logging off or shutting down";
}

std::string HelpFilesAndPorts() {
    return "  Mon0.ini       the settings: [COM] the line settings, [SET] the values last\n"
           "                 sent (Ds is the D gain, changed there), [FORM] the window\n"
           "                 position\n"
           "  ddd.dat        the data log, one line per frame received\n"
           "  ddd.csv        the record: values with their time, the port lost and back\n"
           "  h8monitor.log  the program's messages; past 1 MB it moves to\n"
           "                 h8monitor.log.1\n"
           "Every copy keeps them beside h8monitor.exe: the installed one in the folder\n"
           "it was installed to (%LOCALAPPDATA%\\Programs\\H8 Monitor unless another was\n"
           "chosen), an unpacked copy in its own folder.\n"
           "\n"
           "Serial ports (COM1 to COM29):\n"
           "  COM n is the port Windows calls COMn; the settings dialog lists the ports\n"
           "  present with their Windows names.  The number of a USB serial adapter is\n"
           "  set in the Device Manager (Ports (COM & LPT), the port's Properties, Port\n"
           "  Settings, Advanced).\n"
           "\n";
}

}  // namespace h8::app
