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

# The modules, each by its name: h.display.Xvfb, h.folder.AppFolder.
from . import (  # noqa: F401
    broker, case, compositor, display, echo, faults, folder, layout, monitor, monitor_run, session,
    sim, stream, testmain, viewer_record, waiting, wine,
)
