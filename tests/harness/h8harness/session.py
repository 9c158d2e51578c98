"""One run as the end-to-end test and the benchmarks use it: an application
folder, h8sim serving its COM1, and the monitor, all in one work folder."""

import os
import shutil
import tempfile
import time

from .folder import AppFolder
from .layout import CLIENT_WIDTH
from .monitor import Monitor
from .sim import Sim
from .waiting import Failure


class WindowSession:
    """What a session does with the monitor's main window once found: needs
    `xvfb` and `window` (None until found).  Session and the Wine session
    share it."""

    def geometry(self):
        return self.xvfb.geometry(self.window)

    def client_origin(self):
        if self.geometry()[2] != CLIENT_WIDTH:
            raise Failure("unexpected window width %d" % self.geometry()[2])
        return self.xvfb.client_origin(self.window)

    def click_client(self, cx, cy):
        self.xvfb.click_client(self.window, cx, cy)

    def request_close(self):
        self.xvfb.request_close(self.window)


class Session(WindowSession):
    def __init__(self, monitor, sim, xvfb, sim_args=(), ini_extra="", keep=False):
        self.dir = tempfile.mkdtemp(prefix="h8e2e-")
        self.keep = keep
        self.xvfb = xvfb
        self.monitor_exe = monitor
        self.monitor = None
        self.window = None
        self.link = os.path.join(self.dir, "ttyH8sim")
        self.sim = Sim(self.link, *sim_args, exe=sim, quiet=False,
                       tx_log=os.path.join(self.dir, "sim-tx.log"),
                       rx_log=os.path.join(self.dir, "sim-rx.log"))
        try:
            self.folder = AppFolder(self.link, root=os.path.join(self.dir, "app"),
                                    extra_ini=ini_extra, monitor=monitor)
        except BaseException:
            self.sim.stop()
            raise
        self.ddd = self.folder.log_path
        self.ini = self.folder.ini_path

    def start_monitor(self):
        if self.monitor:
            self.monitor.stop()
        self.started_at = time.monotonic()
        self.monitor = Monitor(self.folder, self.xvfb.display)
        return self.monitor

    def find_window(self, timeout_s=30, interval_s=0.002):
        self.window = self.monitor.main_window(self.xvfb, timeout_s, interval_s)
        self.shown_at = time.monotonic()
        return self.window

    def wait_monitor_end(self, timeout_s=15):
        return self.monitor.wait(timeout_s)

    def ddd_bytes(self):
        return self.folder.log_bytes()

    def tx_text(self):
        return self.sim.tx_text()

    def rx_text(self):
        return self.sim.rx_text()

    def ini_text(self):
        return self.folder.ini_text()

    def sim_output(self):
        return self.sim.output()

    def monitor_output(self):
        return self.monitor.output() if self.monitor else ""

    def stop(self):
        if self.monitor:
            self.monitor.stop()
        self.sim.stop()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
