"""What the Wine tests share: their folders (KEEP, BUILD, SHOTS), the zip's
frame period, the zip unpacked, h8sim held and released around the
program's start, the main window found and painted, the program from the zip
in a fresh prefix (WineSession), the installer's uninstall entry in the
registry, and the viewer's windows."""

import os
import re
import signal
import shutil
import subprocess
import tempfile
import zipfile

import h8harness as h


KEEP = bool(os.environ.get("H8_KEEP_FOLDERS"))
BUILD = os.environ.get("H8_WINDOWS_BUILD", "")
SHOTS = os.environ.get("H8_WINDOWS_SHOTS") or os.path.join(BUILD or tempfile.gettempdir(),
                                                          "wine-shots")
# Frames of the program from the zip come further apart than on Linux: a
# Windows program under Wine can be held up for some hundred milliseconds
# (the X server, the wineserver), and bytes that wait meanwhile would be
# read with the next frame's as one.
ZIP_PERIOD_MS = max(h.monitor_run.PERIOD_MS, 700)


def unpacked_zip(test):
    """The zip unpacked into a folder of the test's: its H8Monitor folder."""
    folder = tempfile.mkdtemp(prefix="h8wine-zip-")
    test.addCleanup(lambda: KEEP or shutil.rmtree(folder, ignore_errors=True))
    with zipfile.ZipFile(os.environ["H8_WINDOWS_ZIP"]) as z:
        z.extractall(folder)
    return os.path.join(folder, "H8Monitor")


def hold_sim(sim):
    if sim.proc.poll() is None:
        os.kill(sim.proc.pid, signal.SIGSTOP)


def release_sim(sim):
    """h8sim goes on; a frame slot missed while it was stopped comes at
    once, the next one a period later."""
    if sim.proc.poll() is None:
        os.kill(sim.proc.pid, signal.SIGCONT)


def release_when_settled(sim, xvfb, window, timeout_s=60):
    """h8sim goes on once the program's event loop answers at once: Wine can
    go on drawing and loading fonts for a while after the window is mapped,
    and bytes that arrive meanwhile are read only afterwards, two frames
    read at once being one."""
    probe = h.display.EventLoopProbe(xvfb.display, window, interval_s=0.01).start()
    try:
        probe.wait_steady(steady_s=1.0, within_s=0.05, timeout_s=timeout_s)
    finally:
        probe.stop()
    release_sim(sim)


def wait_for_window(xvfb, monitor, output, timeout_s=60, interval_s=0.02):
    def look():
        if monitor.poll() is not None:
            raise h.waiting.Failure("h8monitor.exe ended (status %s): %s"
                                    % (monitor.returncode, output()))
        return xvfb.windows(h.layout.TITLE)
    return h.waiting.wait_for(look, timeout_s, "the main window", interval_s)[0]


class WineSession(h.session.WindowSession):
    """What the Linux end-to-end test drives (h8harness.Session), with the
    Windows program unpacked from the zip into a fresh Wine prefix and its
    COM1 mapped to h8sim's pseudo-terminal."""

    def __init__(self, xvfb, sim_args=(), ini_extra=""):
        self.dir = tempfile.mkdtemp(prefix="h8wine-e2e-")
        self.xvfb = xvfb
        self.monitor = None
        self.window = None
        self.link = os.path.join(self.dir, "ttyH8sim")
        self.sim = h.sim.Sim(self.link, *sim_args, quiet=False,
                             tx_log=os.path.join(self.dir, "sim-tx.log"),
                             rx_log=os.path.join(self.dir, "sim-rx.log"))
        try:
            self.prefix = h.wine.WinePrefix(os.path.join(self.dir, "prefix"), xvfb.display,
                                            keep=KEEP)
            self.prefix.map_port("COM1", os.path.realpath(self.link))
            with zipfile.ZipFile(os.environ["H8_WINDOWS_ZIP"]) as z:
                z.extractall(self.prefix.drive_c())
            self.folder = self.prefix.drive_c("H8Monitor")
            self.exe = os.path.join(self.folder, "h8monitor.exe")
            if ini_extra is not None:
                with open(os.path.join(self.folder, "Mon0.ini"), "wb") as f:
                    f.write(ini_extra.encode())
        except BaseException:
            self.sim.stop()
            raise
        self._out = tempfile.TemporaryFile()

    def start_monitor(self):
        # Under Wine the program opens COM1 well before its event loop first
        # runs (the first window takes Wine a few hundred milliseconds), so a
        # frame h8sim sent in between would be read together with the next
        # one.  h8sim waits, stopped, until the window is there.
        hold_sim(self.sim)
        self.monitor = self.prefix.popen([self.exe], cwd="/", stdout=self._out,
                                         stderr=subprocess.STDOUT)
        return self.monitor

    def find_window(self, timeout_s=60, interval_s=0.02):
        self.window = wait_for_window(self.xvfb, self.monitor, self.monitor_output, timeout_s,
                                      interval_s)
        release_when_settled(self.sim, self.xvfb, self.window, timeout_s)
        return self.window

    def wait_monitor_end(self, timeout_s=30):
        try:
            return self.monitor.wait(timeout_s)
        except subprocess.TimeoutExpired:
            raise h.waiting.Failure("h8monitor.exe did not end within %s s" % timeout_s)

    def file_bytes(self, name):
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def ddd_bytes(self):
        return self.file_bytes("ddd.dat")

    def rx_text(self):
        return self.sim.rx_text()

    def tx_text(self):
        return self.sim.tx_text()

    def ini_text(self):
        return self.file_bytes("Mon0.ini").decode("utf-8", "replace")

    def sim_output(self):
        return self.sim.output()

    def monitor_output(self):
        self._out.flush()
        self._out.seek(0)
        return self._out.read().decode("utf-8", "replace")

    def stop(self):
        if self.monitor and self.monitor.poll() is None:
            self.monitor.kill()
            self.monitor.wait(10)
        self.prefix.remove()
        self.sim.stop()
        self._out.close()
        if not KEEP:
            shutil.rmtree(self.dir, ignore_errors=True)


def wait_painted(xvfb, window):
    """Until the window's first painting is done: the same picture twice in a
    row, half a second apart."""
    previous = [None]

    def painted():
        shot = xvfb.screenshot(window).rgb
        same = shot == previous[0]
        previous[0] = shot
        return same
    h.waiting.wait_for(painted, 30, "the window painted", 0.5)


UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\H8Monitor"


def reg_value(prefix, key, name):
    """A value of the registry as `reg query` prints it, or None."""
    out = prefix.run(["reg", "query", key, "/v", name], check=False)
    m = re.search(rb"^\s*" + re.escape(name.encode()) + rb"\s+REG_\w+\s+(.*?)\s*$", out.stdout,
                  re.M)
    return m.group(1).decode("utf-8", "replace") if m else None


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def viewer_windows(xvfb):
    """The viewer's top-levels: captioned "H8　Viewer", with the record's name."""
    return [int(w) for w in xvfb.xdotool("search", "--onlyvisible", "--name", "H8\u3000Viewer")]
