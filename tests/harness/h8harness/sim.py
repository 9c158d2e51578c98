"""h8sim, the simulated controller, on a pseudo-terminal linked at a path,
with its logs of what it sent and received."""

import os
import re
import subprocess
import tempfile

from .waiting import Failure, stop_process, wait_for


def sim_exe():
    return os.environ.get("H8SIM", "build/sim/h8sim")


def parse_tx_log(text):
    """[(number, value1, value2, bytes hex)] of the TX lines."""
    frames = []
    for line in text.splitlines():
        m = re.match(r"TX (\d+) (\d+) (\d+) ((?:[0-9A-F]{2} ?)+)$", line)
        if m:
            frames.append((int(m[1]), int(m[2]), int(m[3]), m[4].strip()))
    return frames


def parse_sent_times(text):
    """{frame number: monotonic seconds at which its last byte was written}."""
    times = {}
    for line in text.splitlines():
        m = re.match(r"SENT (\d+) ([0-9.]+)$", line)
        if m:
            times[int(m[1])] = float(m[2])
    return times


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


class Sim:
    """h8sim linked at `link`, started with `args`; its transmit and receive
    logs next to the link unless named."""

    def __init__(self, link, *args, tx_log=None, rx_log=None, exe=None, quiet=True):
        self.link = link
        self.tx_log = tx_log or link + ".tx"
        self.rx_log = rx_log or link + ".rx"
        cmd = [exe or sim_exe(), "--link", link, "--tx-log", self.tx_log,
               "--rx-log", self.rx_log, *(["--quiet"] if quiet else []), *args]
        self._out = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(cmd, stdout=self._out, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: os.path.islink(link) or self.proc.poll() is not None, 10,
                     "the simulator's link")
        except Failure:
            self.stop()
            raise
        if self.proc.poll() is not None:
            out = self.output()
            self.stop()
            raise Failure("h8sim ended at once: " + out)

    def output(self):
        self._out.flush()
        self._out.seek(0)
        return self._out.read().decode("utf-8", "replace")

    def tx_text(self):
        return _read(self.tx_log)

    def rx_text(self):
        return _read(self.rx_log)

    def frames(self):
        """What h8sim sent: [(number, value1, value2, bytes hex)]."""
        return parse_tx_log(self.tx_text())

    def frames_sent(self):
        return len(self.frames())

    def sent_values(self):
        """(value 1, value 2) of every frame sent, in order."""
        return [(v1, v2) for _, v1, v2, _ in self.frames()]

    def sent_times(self):
        return parse_sent_times(self.tx_text())

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout_s):
        return self.proc.wait(timeout_s)

    def stop(self):
        stop_process(self.proc, timeout_s=10)
        self._out.close()
