"""The one harness of the process-level tests, the soak, the process
benchmarks and scripts/demo: a private X server, an application folder with
its Mon0.ini, h8sim with its logs, a line that never goes quiet, the monitor
process, window lookup, X input and a probe of the event loop.  Standard
library only.

    import h8harness as h        # tests/harness on PYTHONPATH (CTest sets it)

Beside the pieces every test uses: a Wine prefix (wine), a loop-back
pseudo-terminal (echo), a headless Wayland compositor (compositor), the
fixture of the fault tests (faults) and the end-to-end run that the Linux and
the Windows program both go through (monitor_run).
"""

from .waiting import Failure, stop_process, wait_for
from .layout import (TITLE, CLIENT_WIDTH, CLIENT_HEIGHT, TWIPS_PER_PIXEL, CHART_LEFT,
                     CHART_TOP, CHART_WIDTH, CHART_HEIGHT, SET_BUTTON, TEMPERATURE_BOX,
                     CLS_BUTTON, END_BUTTON, MAIN_CONTROLS, DIALOG_CONTROLS)
from .display import (Xvfb, XDisplay, EventLoopProbe, Image, missing_tools, skip_if_missing,
                      read_ppm, NEEDED_TOOLS)
from .folder import (AppFolder, write_mon0_ini, log_line, LOG_LINE, well_formed, values_of,
                     split_lines, SET_DEFAULTS)
from .sim import Sim, parse_tx_log, parse_sent_times, sim_exe
from .monitor import Monitor, monitor_exe, proc_cpu_seconds, CpuMeter, proc_status_kb, proc_idle
from .stream import StreamingLine, stream_byte, stream_bytes
from .session import Session, WindowSession
from .broker import Broker, Subscriber, free_loopback_port, first_of_each, MQTT_TOPIC
from .case import WorkCase
from .testmain import run_tests, SKIPPED
from .faults import (MonitorCase, FAULT_PERIOD_MS, SET_VALUES, IS_ROOT, OPERATOR_UID,
                     read_bytes)
from .monitor_run import MonitorRun
from . import monitor_run
from .wine import WinePrefix, windows_path, WINE, WINESERVER
from .echo import EchoPty
from .compositor import Weston, wayland_plugin

__all__ = [name for name in dir() if not name.startswith("_")]
