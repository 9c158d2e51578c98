"""The one harness of the process-level tests, the soak, the process
benchmarks and scripts/demo: a private X server, an application folder with
its Mon0.ini, h8sim with its logs, a line that never goes quiet, the monitor
process, window lookup, X input and a probe of the event loop.  Standard
library only.

    import h8harness as h        # with tests/harness on sys.path
"""

from .waiting import Failure, stop_process, wait_for
from .layout import (TITLE, CLIENT_WIDTH, CLIENT_HEIGHT, TWIPS_PER_PIXEL, CHART_LEFT,
                     CHART_TOP, CHART_WIDTH, CHART_HEIGHT, SET_BUTTON, TEMPERATURE_BOX,
                     CLS_BUTTON, END_BUTTON)
from .display import (Xvfb, XDisplay, EventLoopProbe, Image, missing_tools, skip_if_missing,
                      read_ppm, NEEDED_TOOLS)
from .folder import (AppFolder, write_mon0_ini, log_line, LOG_LINE, well_formed, values_of,
                     split_lines, SET_DEFAULTS)
from .sim import Sim, parse_tx_log, parse_sent_times, sim_exe
from .monitor import Monitor, monitor_exe, proc_cpu_seconds, CpuMeter, proc_status_kb
from .stream import StreamingLine, stream_byte, stream_bytes
from .session import Session, WindowSession
from .broker import Broker, Subscriber, free_loopback_port
from .case import WorkCase

__all__ = [name for name in dir() if not name.startswith("_")]
