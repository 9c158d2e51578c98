#include "app/CommandLine.h"

namespace h8::app {

std::string HelpText(const std::string& folder) {
    return "Usage: h8monitor.exe [--help] [--version]\n"
           "\n"
           "H8 Monitor watches a PID temperature controller on a serial line: it shows\n"
           "every frame the controller sends, plots its two values on a trend chart and\n"
           "appends them to the data log, and sends the set temperature and the P, I and\n"
           "D gains typed into its window.  Started without arguments it opens its window.\n"
           "\n"
           "Folder in use: " +
           folder +
           "\n"
           "  Mon0.ini       the settings: [COM] the line settings, [SET] the values last\n"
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
           "\n"
           "Options:\n"
           "  -h, --help   show this text and end\n"
           "  --version    show the version and end\n"
           "\n" +
           ExitStatusText();
}

}  // namespace h8::app
