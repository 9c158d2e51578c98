"""The end-to-end run of the monitor against h8sim: the window and its
caption, the data log after N frames, the 設定 button pressed through the
window system, the chart on a screenshot, and the settings left after a
close request.  H8_E2E_FRAMES, H8_E2E_PERIOD_MS and H8_KEEP_FOLDERS change
the run."""

import os
import re
import time
import unittest

from .display import Xvfb
from .folder import SET_DEFAULTS, log_line, split_lines
from .layout import (CHART_HEIGHT, CHART_LEFT, CHART_TOP, CHART_WIDTH, CLIENT_WIDTH, SET_BUTTON,
                     TITLE)
from .monitor import monitor_exe
from .session import Session
from .sim import sim_exe
from .waiting import Failure, wait_for

PANEL_FRAME = "07 D0 00 01 38 80 00 00 00 64 00 00 00 00 00 00"
FRAMES = int(os.environ.get("H8_E2E_FRAMES", "40"))
# Long enough that a frame is done (170 ms of quiet) before the next one
# starts, even on a busy machine.
PERIOD_MS = int(os.environ.get("H8_E2E_PERIOD_MS", "400"))


def red(p):
    return p[0] >= 200 and p[1] <= 60 and p[2] <= 60


def blue(p):
    return p[2] >= 200 and p[0] <= 60 and p[1] <= 60


def grey(p):
    return p == (128, 128, 128)


WINDOW_CYAN = (128, 255, 255)


class MonitorRun(unittest.TestCase):
    """The monitor against h8sim under a private X server, checked from
    outside.  Test modules derive their cases from it: as it stands for the
    Linux program, or with another setUp for the Windows one."""

    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.session = Session(
            monitor_exe(), sim_exe(), self.xvfb,
            sim_args=["--period", str(PERIOD_MS), "--speedup", "20", "--frames", str(FRAMES),
                      "--linger", "600000"],
            ini_extra=SET_DEFAULTS, keep=bool(os.environ.get("H8_KEEP_FOLDERS")))
        self.addCleanup(self.session.stop)

    def period_ms(self):
        return PERIOD_MS

    def check_chart(self, frames):
        s = self.session
        shot = self.xvfb.screenshot()
        ox, oy = s.client_origin()
        left, top = ox + CHART_LEFT, oy + CHART_TOP
        reds, blues, greys, cyans = [], [], 0, 0
        for y in range(CHART_HEIGHT):
            for x in range(CHART_WIDTH):
                p = shot.pixel(left + x, top + y)
                if p == WINDOW_CYAN:
                    cyans += 1
                if red(p):
                    reds.append((x, y))
                elif blue(p):
                    blues.append((x, y))
                elif grey(p):
                    greys += 1
        # Ten grid lines of 637 or 341 pixels, partly hidden by the traces.
        self.assertGreater(greys, 4000, "grey grid in the chart")
        # The drawing area has the toolkit's background, not the window's.
        self.assertEqual(shot.pixel(ox + 695, oy + 250), WINDOW_CYAN, "light cyan beside the chart")
        self.assertEqual(cyans, 0, "pixels of the window's light cyan in the chart")
        self.assertTrue(reds, "red trace in the chart")
        self.assertTrue(blues, "blue trace in the chart")
        # Point k lies at x = k / 5.6; the pen is 2 pixels wide.
        last_x = round((len(frames) - 1) / 5.6) + 2
        self.assertTrue(all(x <= last_x for x, _ in reds + blues),
                        f"traces stay within the first {last_x + 1} columns")
        # The last point's rows, as the chart scales the values.
        _, v1, v2, _ = frames[-1]
        row1, row2 = round(340 - v1 * 0.276), round(340 - v2 * 0.455)
        self.assertTrue(any(abs(y - row1) <= 3 for _, y in reds + blues),
                        f"a trace pixel near row {row1} (value 1 = {v1})")
        self.assertTrue(any(abs(y - row2) <= 3 for _, y in blues),
                        f"blue near row {row2} (value 2 = {v2})")

    def test_monitor_against_sim(self):
        try:
            self.run_against_sim()
        except BaseException:
            print("--- h8sim:\n" + self.session.sim_output(), file=sys.stderr)
            print("--- h8monitor:\n" + self.session.monitor_output(), file=sys.stderr)
            raise

    def run_against_sim(self):
        s = self.session
        s.start_monitor()
        window = s.find_window()
        self.assertEqual(self.xvfb.title(window), TITLE)
        self.assertEqual(s.geometry()[2], CLIENT_WIDTH, "window 702 pixels wide")

        period_ms = self.period_ms()
        try:
            wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= FRAMES,
                       FRAMES * period_ms / 1000 + 30, f"{FRAMES} lines in ddd.dat")
        except Failure as e:
            # What came and what went tell a lost frame from two read as one.
            logged = split_lines(s.ddd_bytes())
            sent = s.sim.frames()
            raise Failure("%s: %d lines logged, %d frames sent\nlogged: %r\nsent: %r" % (
                e, len(logged), len(sent), logged, [(v1, v2) for _, v1, v2, _ in sent])) from e
        time.sleep(period_ms / 1000.0)  # nothing more may come
        frames = s.sim.frames()
        self.assertEqual(len(frames), FRAMES, "frames h8sim sent")
        expected = b"".join(log_line(v1, v2) for _, v1, v2, _ in frames)
        self.assertEqual(s.ddd_bytes(), expected, "ddd.dat holds the lines sent")

        self.check_chart(frames)

        s.click_client(*SET_BUTTON)
        rx = wait_for(lambda: s.rx_text() or None, 10, "a parameter frame", 0.05)
        lines = rx.splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("RX " + PANEL_FRAME), "設定 sends " + PANEL_FRAME)

        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0, "the monitor ended on the close request")
        ini = s.ini_text()
        sections = {x.upper() for x in re.findall(r"^\[([^\]]*)\]", ini, re.M)}
        for name in ("FORM", "COM", "SET"):
            self.assertIn(name, sections, f"Mon0.ini keeps [{name}]")
        self.assertRegex(ini, re.compile(r"^PIDLeft=", re.M | re.I), "PIDLeft saved")
        self.assertRegex(ini, re.compile(r"^Ts=\s*200\r?$", re.M), "Ts=200 stored")
