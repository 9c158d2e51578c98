"""Runs the real monitor next to h8sim under a private Xvfb display.

The monitor keeps Mon0.ini and ddd.dat beside its executable, so every run
gets an application folder of its own with a copy of the executable in it.
Paths of the programs come from H8MONITOR and H8SIM (CTest sets them).
The X server and the screenshot reader are the end-to-end test's; the
application folder is made here, since some tests put it on a file system
of their own."""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import h8harness  # noqa: E402

CAPTION = h8harness.TITLE
LOG_LINE = re.compile(rb" \d+ \t \d+ \r\n")


def monitor_exe():
    return os.environ.get("H8MONITOR", "build/app/h8monitor")


def sim_exe():
    return os.environ.get("H8SIM", "build/tools/h8sim")


def wait_for(predicate, timeout_s, step_s=0.05):
    """Polls until predicate() is true; returns its last value (no raise)."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step_s)


class Xvfb(h8harness.Xvfb):
    """The end-to-end test's X server, with the xdotool steps the fault
    tests need: more than one window of the same title (a message box
    carries the main window's caption), keys and screenshots of one window."""

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        out = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                             timeout=30)
        return out.stdout.split()

    def windows(self, name=CAPTION):
        return [int(w) for w in self.xdotool("search", "--onlyvisible", "--name", name)]

    def key(self, window, *keys):
        self.xdotool("windowactivate", "--sync", str(window))
        self.xdotool("windowfocus", "--sync", str(window))
        self.xdotool("key", "--clearmodifiers", *keys)

    def geometry(self, window):
        env = dict(os.environ, DISPLAY=self.display)
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], env=env,
                             capture_output=True, text=True, check=True, timeout=30).stdout
        g = dict(line.split("=", 1) for line in out.split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def click_client(self, window, cx, cy):
        """Clicks at (cx, cy) of the main window's client area, which lies
        below the menu bar."""
        x, y, w, h = self.geometry(window)
        menu = h - h8harness.CLIENT_HEIGHT
        env = dict(os.environ, DISPLAY=self.display)
        # --sync waits for a motion, so the pointer leaves the spot first.
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=env, check=True, timeout=30)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + cx), str(y + menu + cy),
                        "click", "1"], env=env, check=True, timeout=30)

    def screenshot(self, window):
        """The window's pixels as (width, height, rgb bytes)."""
        env = dict(os.environ, DISPLAY=self.display)
        data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                              env=env, capture_output=True, check=True, timeout=30).stdout
        return h8harness.read_ppm(data)

    def close(self):
        self.stop()


class AppFolder:
    """An application folder with a copy of the monitor and a Mon0.ini whose
    [PORTS] maps COM1 to `link`."""

    def __init__(self, link, root=None, extra_ini=""):
        self.path = root or tempfile.mkdtemp(prefix="h8faults-")
        os.makedirs(self.path, exist_ok=True)
        self.exe = os.path.join(self.path, "h8monitor")
        shutil.copy2(monitor_exe(), self.exe)
        ini = "[PORTS]\r\nCOM1=%s\r\n%s" % (link, extra_ini)
        with open(self.ini_path, "wb") as f:
            f.write(ini.encode())

    @property
    def ini_path(self):
        return os.path.join(self.path, "Mon0.ini")

    @property
    def log_path(self):
        return os.path.join(self.path, "ddd.dat")

    def ini_text(self):
        with open(self.ini_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def log_bytes(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def log_lines(self):
        """The log split after each LF; a partial line stays as the last element."""
        data = self.log_bytes()
        lines = data.split(b"\n")
        tail = lines.pop()
        out = [l + b"\n" for l in lines]
        if tail:
            out.append(tail)
        return out

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Sim:
    """h8sim on a pseudo-terminal linked at `link`."""

    def __init__(self, link, *args, tx_log=None):
        self.link = link
        self.tx_log = tx_log or link + ".tx"
        cmd = [sim_exe(), "--link", link, "--tx-log", self.tx_log, "--quiet", *args]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not wait_for(lambda: os.path.islink(link) or self.proc.poll() is not None, 10) \
                or self.proc.poll() is not None:
            raise RuntimeError("h8sim did not start: %s" % self.proc.stderr.read().decode())

    def frames_sent(self):
        try:
            with open(self.tx_log, "rb") as f:
                return sum(1 for l in f if l.startswith(b"TX "))
        except FileNotFoundError:
            return 0

    def sent_values(self):
        """(value 1, value 2) of every frame sent, in order."""
        out = []
        with open(self.tx_log, "rb") as f:
            for l in f:
                if l.startswith(b"TX "):
                    parts = l.split()
                    out.append((int(parts[2]), int(parts[3])))
        return out

    def wait(self, timeout_s):
        return self.proc.wait(timeout_s)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stderr:
            self.proc.stderr.close()


class Monitor:
    """The monitor started from its application folder on the given display."""

    def __init__(self, folder, display, cwd=None, uid=None):
        """`uid`: run as that user (the caller is root), with a home and a
        runtime folder of its own."""
        self.folder = folder
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime_dir(uid))
        env.pop("QT_QPA_PLATFORM", None)
        cmd = [folder.exe]
        if uid is not None:
            env["HOME"] = env["XDG_RUNTIME_DIR"]
            cmd = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", *cmd]
        self.proc = subprocess.Popen(cmd, cwd=cwd or "/", env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def rss_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def terminate(self, timeout_s=10):
        """SIGTERM: the monitor saves and ends; returns its exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout_s)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        return self.proc.wait(10)


_runtime = {}


def runtime_dir(uid=None):
    """A private XDG_RUNTIME_DIR (per user) so the instance lock of a test
    never meets one of a monitor that runs outside the tests."""
    if uid not in _runtime:
        path = tempfile.mkdtemp(prefix="h8faults-run-")
        os.chmod(path, 0o700)
        if uid is not None:
            os.chown(path, uid, uid)
        _runtime[uid] = path
        atexit.register(shutil.rmtree, path, True)
    return _runtime[uid]


def well_formed(lines):
    """True when every line is a whole log line."""
    return all(LOG_LINE.fullmatch(l) for l in lines)
