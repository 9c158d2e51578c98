"""The fixture of the fault tests against the real monitor: a work folder
under its own X server, h8sim on a pseudo-terminal link, the application
folder with the [SET] values, the monitor, and the faults of the file system
(full, read-only)."""

import errno
import os
import subprocess

from .case import WorkCase
from .folder import AppFolder, values_of, well_formed
from .layout import CLIENT_WIDTH
from .monitor import Monitor
from .sim import Sim
from .waiting import wait_for

FAULT_PERIOD_MS = 300  # the quiet-line rule separates frames at this period
SET_VALUES = "[SET]\r\nTs= 200\r\nPs= .008\r\nIs= 1E-05\r\nDs= 0\r\n"
IS_ROOT = os.geteuid() == 0
OPERATOR_UID = 65534  # nobody


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class MonitorCase(WorkCase):
    """A work folder, an X server, and the processes a case starts."""

    work_prefix = "h8faults-"
    keep_variable = "H8_KEEP_FAULT_FOLDERS"

    def setUp(self):
        super().setUp()
        self.link = os.path.join(self.work, "tty")

    def sim(self, *args):
        s = Sim(self.link, "--period", str(FAULT_PERIOD_MS), *args,
                        tx_log=os.path.join(self.work, "tx.log"))
        self.procs.append(s)
        return s

    def folder(self, root=None, link=None, extra=SET_VALUES):
        return AppFolder(link or self.link, root=root or os.path.join(self.work, "app"),
                                 extra_ini=extra)

    def monitor(self, folder, uid=None):
        m = Monitor(folder, self.xvfb.display, uid=uid)
        self.procs.append(m)
        return m

    def main_window(self, mon):
        w = mon.main_window(self.xvfb, 20)
        self.assertEqual(len(self.xvfb.windows()), 1, "one window at start-up")
        # A message box carries the same caption; the main window has its size.
        self.assertEqual(self.xvfb.geometry(w)[2], CLIENT_WIDTH,
                         "the main window, not a message box, is up")
        return w

    def wait_lines(self, folder, n, timeout_s=None):
        timeout_s = timeout_s or 5 + n * FAULT_PERIOD_MS / 1000 * 2
        wait_for(lambda: len(folder.log_lines()) >= n, timeout_s,
                         "%d lines in ddd.dat" % n)

    # Lines of an earlier run, 4096 bytes: the file ends on a page boundary,
    # so the first new line needs a block that a full file system lacks.
    EARLIER = [b" 1 \t 2 \r\n"] * 454 + [b" 10 \t 2 \r\n"]

    def fill(self, path):
        """Fills the file system of `path`; returns what frees it again."""
        filler = os.path.join(path, "filler")
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)
        # Blocks smaller than a page may still be free.
        with open(filler + "2", "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0")
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)
        return lambda: (os.remove(filler), os.remove(filler + "2"))

    def read_only(self, root):
        """Makes the folder `root` refuse every write; returns what undoes it."""
        if IS_ROOT:
            # Root ignores permission bits; the file system itself must refuse.
            subprocess.run(["mount", "-o", "remount,ro", root], check=True)
            return lambda: subprocess.run(["mount", "-o", "remount,rw", root], check=True)
        os.chmod(os.path.join(root, "ddd.dat"), 0o444)
        os.chmod(root, 0o555)
        return lambda: (os.chmod(root, 0o755), os.chmod(os.path.join(root, "ddd.dat"), 0o644))

    def assert_log_matches(self, folder, sim):
        lines = folder.log_lines()
        self.assertTrue(well_formed(lines), lines[-3:])
        self.assertEqual(values_of(lines), sim.sent_values(), "one line per frame sent, in order")
