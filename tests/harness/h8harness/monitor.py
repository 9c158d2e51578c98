"""The monitor process, started from its application folder on a display,
and what /proc tells about it."""

import atexit
import os
import shutil
import signal
import subprocess
import tempfile

from .layout import TITLE
from .waiting import Failure, wait_for


def monitor_exe():
    return os.environ.get("H8MONITOR", "build/app/h8monitor")


_runtime = {}


def runtime_dir(uid=None):
    """A private XDG_RUNTIME_DIR (per user), also the home of a monitor run
    as another user.  The instance lock is the application folder's own, so
    a test's folder never meets a monitor that runs outside the tests."""
    if uid not in _runtime:
        path = tempfile.mkdtemp(prefix="h8run-")
        os.chmod(path, 0o700)
        if uid is not None:
            os.chown(path, uid, uid)
        _runtime[uid] = path
        atexit.register(shutil.rmtree, path, True)
    return _runtime[uid]


def proc_cpu_seconds(pid):
    """utime + stime of a process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class CpuMeter:
    """CPU time and context switches of a process from the scheduler's own
    account of each thread (/proc/PID/task/*/schedstat, in nanoseconds, far
    finer than the clock ticks of utime + stime).  A thread that has ended
    counts with what it had when last seen, so sample at least as often as
    threads come and go (a thread pool's idle thread ends after 30 s)."""

    def __init__(self, pid):
        self.pid = pid
        self._ns = {}
        self._switches = {}
        self.sample()

    def sample(self):
        try:
            tids = os.listdir(f"/proc/{self.pid}/task")
        except (FileNotFoundError, ProcessLookupError):
            tids = []
        for tid in tids:
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    ns = int(f.read().split()[0])
                switches = 0
                with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")):
                            switches += int(line.split()[1])
            except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
                continue
            self._ns[tid] = max(self._ns.get(tid, 0), ns)
            self._switches[tid] = max(self._switches.get(tid, 0), switches)
        return self

    def ns(self):
        """Nanoseconds of CPU so far (samples first)."""
        self.sample()
        return sum(self._ns.values())

    def switches(self):
        """Context switches so far, each a wake-up or a preemption."""
        self.sample()
        return sum(self._switches.values())


def proc_idle(pid):
    """No thread of the process is running or waiting to run: whatever it
    was woken for (a timer, bytes) it has done."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread ended
        if state == "R":
            return False
    return True


def proc_status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


class Monitor:
    """The monitor of `folder` on `display`, started from another folder (it
    must find its own).  `uid`: run as that user (the caller is root), with a
    home and a runtime folder of its own.  Its output is kept outside the
    application folder, which a test may fill or make read-only."""

    def __init__(self, folder, display, cwd="/", uid=None, env=None, args=()):
        self.folder = folder
        self.env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime_dir(uid),
                        QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        self.env.update(env or {})
        if "ASAN_OPTIONS" in self.env:
            # libxkbcommon-x11 hands strndup a keymap name that is not
            # NUL-terminated; strndup stops at the length given, but the strict
            # string check reports it.  Nothing of ours is exempted by this.
            self.env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        cmd = [folder.exe, *args]
        if uid is not None:
            self.env["HOME"] = self.env["XDG_RUNTIME_DIR"]
            cmd = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", *cmd]
        self._out = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(cmd, cwd=cwd, env=self.env, stdout=self._out,
                                     stderr=subprocess.STDOUT)

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def output(self):
        self._out.flush()
        self._out.seek(0)
        return self._out.read().decode("utf-8", "replace")

    def main_window(self, xvfb, timeout_s=30, interval_s=0.02):
        """The main window once it is viewable: the first window with the
        caption (a message box carries the same caption, but comes later)."""
        def look():
            if not self.running():
                raise Failure("h8monitor ended (status %s): %s" %
                              (self.proc.returncode, self.output()))
            return xvfb.windows(TITLE)
        return wait_for(look, timeout_s, "the main window", interval_s)[0]

    def cpu_seconds(self):
        return proc_cpu_seconds(self.pid)

    def rss_kb(self):
        return proc_status_kb(self.pid, "VmRSS") or 0

    def wait(self, timeout_s=15):
        try:
            return self.proc.wait(timeout_s)
        except subprocess.TimeoutExpired:
            raise Failure("h8monitor did not end within %s s" % timeout_s)

    def terminate(self, timeout_s=10):
        """SIGTERM: the monitor saves and ends; returns its exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        return self.wait(timeout_s)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        return self.proc.wait(10)

    def stop(self):
        self.kill()
        self._out.close()
