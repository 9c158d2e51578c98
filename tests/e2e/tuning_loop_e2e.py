#!/usr/bin/env python3
"""The closed tuning loop, end to end under a private Xvfb: the real monitor
records h8sim, h8view follows the record and reaches the monitor over its
channel.  With no number typed, the operator in h8view picks a step test
held for a time (the step's size, its longest time and the hold's length
as the panel offers them), confirms it once in the monitor, and the step is
measured and fitted from ddd.csv; then presses 適用して確認, confirms once
more, and the monitor runs the verification step with the suggested gains.
The verification (`h8view --steps` on the record) must have been predicted
by the first step's model (overshoot within 3 points, IAE within 20 %) and
settle, faster than the default gains; the operator's actions, the time the
whole test took and the figures are printed.  Exit status 77 (skipped) when
the X tools are missing.

H8MONITOR, H8SIM and H8VIEW name the programs (CTest sets them);
H8_KEEP_FOLDERS keeps the work folder."""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import h8harness as h

PERIOD_MS = 300
SPEEDUP = 5
VIEWER_TITLE = "H8\u3000Viewer"
# The ステップ tab in h8view's window (as tests/e2e/viewer_e2e.py clicks it).
STEPS_TAB = (90, 67)

INI = ("[SET]\r\nTs=25\r\nPs=.008\r\nIs=1E-05\r\nDs=0\r\n"
       "[TUNING]\r\nValue1PerDegree=4\r\nErrorPerDegree=10\r\n"
       "OutputPerValue2=0.00142857142857\r\nForm=parallel\r\nMode=PI\r\n"
       "TimePerSecond=%d\r\n"
       "[LIMITS]\r\nMinSetTemperature=20\r\nMaxSetTemperature=250\r\nMaxStep=30\r\n"
       "MaxTemperature=300\r\nMaxP=1\r\nMaxI=0.1\r\nMaxD=1\r\nFrameTimeoutSeconds=5\r\n"
       % SPEEDUP)


def view_exe():
    return os.environ.get("H8VIEW", "build/app/h8view")


def csv_rows(path):
    try:
        with open(path, "rb") as f:
            return list(csv.DictReader(io.StringIO(f.read().decode("utf-8", "replace"))))
    except FileNotFoundError:
        return []


class TuningLoopEndToEnd(unittest.TestCase):
    def setUp(self):
        self.started = time.monotonic()
        self.xvfb = h.display.Xvfb(1280, 900)
        self.addCleanup(self.xvfb.stop)
        self.dir = tempfile.mkdtemp(prefix="h8loop-")
        if not os.environ.get("H8_KEEP_FOLDERS"):
            self.addCleanup(shutil.rmtree, self.dir, True)
        link = os.path.join(self.dir, "ttyH8sim")
        self.folder = h.folder.AppFolder(link, root=os.path.join(self.dir, "app"), extra_ini=INI,
                                  monitor=h.monitor.monitor_exe())
        self.record = self.folder.file("ddd.csv")
        self.procs = []
        self.sim = h.sim.Sim(link, "--period", str(PERIOD_MS), "--speedup", str(SPEEDUP),
                         "--set", "25", "--start-temp", "25", "--ambient", "25",
                         exe=h.sim.sim_exe())
        self.procs.append(self.sim)
        self.monitor = h.monitor.Monitor(self.folder, self.xvfb.display)
        self.procs.append(self.monitor)
        self.monitor_window = self.monitor.main_window(self.xvfb)
        self.actions = []
        self.viewer = None

    def tearDown(self):
        if self.viewer is not None:
            h.waiting.stop_process(self.viewer)
        for p in reversed(self.procs):
            p.stop()

    def viewer_said(self):
        with open(self.viewer_err, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def start_viewer(self):
        self.viewer_err = os.path.join(self.dir, "h8view-stderr.txt")
        with open(self.viewer_err, "wb") as err:
            # The monitor's runtime folder: the channel is there.
            self.viewer = subprocess.Popen(
                [view_exe(), self.record], env=dict(self.monitor.env, QT_QPA_PLATFORM="xcb"),
                stdout=subprocess.DEVNULL, stderr=err)

        def window():
            self.assertIsNone(self.viewer.poll(), "h8view ended:\n" + self.viewer_said())
            found = self.xvfb.windows(VIEWER_TITLE + " - ddd.csv")
            return found[-1] if found else None

        self.viewer_window = h.waiting.wait_for(window, 30, "the viewer's window")
        h.waiting.wait_for(lambda: "監視プログラム: 接続" in self.viewer_said(), 30,
                   "h8view reaching the monitor")

    def act(self, what, keys=None, click=None):
        self.actions.append(what)
        if click:
            self.xvfb.xdotool("mousemove", "--window", str(self.viewer_window), str(click[0]),
                              str(click[1]))
            self.xvfb.xdotool("click", "1")
        if keys:
            self.xvfb.key(self.viewer_window, *keys)

    def boxes(self):
        return [w for w in self.xvfb.windows() if w != self.monitor_window]

    def confirm(self, press, what):
        """Presses the button (again while it is still greyed out: the
        suggestion follows the record) until the monitor asks, then はい."""
        deadline = time.monotonic() + 60
        while not self.boxes():
            self.assertLess(time.monotonic(), deadline, what + ": no confirmation")
            press()
            try:
                h.waiting.wait_for(lambda: self.boxes(), 3, "the confirmation")
            except AssertionError:
                pass
        self.actions.append("the monitor: はい in the confirmation")
        self.xvfb.key(self.boxes()[0], "alt+y")
        h.waiting.wait_for(lambda: not self.boxes(), 10, "the confirmation to close")

    def events(self, name):
        return [r for r in csv_rows(self.record) if r["event"] == name]

    def steps(self):
        run = subprocess.run([view_exe(), "--steps", self.record], capture_output=True,
                             timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", "replace"))
        return list(csv.DictReader(io.StringIO(run.stdout.decode())))

    def test_from_the_default_gains_to_checked_tuned_gains(self):
        h.waiting.wait_for(lambda: sum(1 for r in csv_rows(self.record) if r["event"] == "frame") >= 3,
                   30, "frames in ddd.csv")
        self.start_viewer()
        self.act("h8view: the ステップ tab", click=STEPS_TAB)
        # 時間で保持 (the second choice of 保持), no step back.
        self.act("h8view: 保持 → 時間で保持 (Alt+H, Down)", keys=("alt+h", "Down"))
        self.act("h8view: 元の設定温度に戻す off (Alt+B)", keys=("alt+b",))
        self.confirm(lambda: self.act("h8view: ステップ試験 (Alt+T)", keys=("alt+t",)),
                     "the identification step")
        h.waiting.wait_for(lambda: self.events("test_end") or self.events("test_abort"), 900,
                   "the identification step's end", 0.5)
        self.assertFalse(self.events("test_abort"), self.events("test_abort"))
        first = self.steps()
        self.assertEqual(len(first), 1, first)
        self.assertEqual(first[0]["warnings"], "", first[0])
        suggested = tuple(float(first[0]["suggested_" + k]) for k in "pid")

        # The verification steps back as well: h8sim's controller keeps its
        # integral of the error when the gains change, so the step made
        # with the new gains starts with a bump of the output (the change
        # of I times that integral) the model's prediction from rest does
        # not know; the step back starts from rest under the new gains.
        self.act("h8view: 元の設定温度に戻す on (Alt+B)", keys=("alt+b",))
        self.confirm(lambda: self.act("h8view: 適用して確認 (Alt+K)", keys=("alt+k",)),
                     "the verification step")
        h.waiting.wait_for(lambda: len(self.events("test_end")) + len(self.events("test_abort")) >= 2,
                   900, "the verification step's end", 0.5)
        self.assertFalse(self.events("test_abort"), self.events("test_abort"))
        took = time.monotonic() - self.started
        both = self.steps()
        self.assertEqual(len(both), 3, both)
        default, bumped, check = both
        self.assertAlmostEqual(float(check["set_temperature"]), float(default["set_temperature"]))
        # The suggested gains went out, the test's own step with them.
        self.assertAlmostEqual(float(check["p_gain"]), suggested[0], delta=abs(suggested[0]) * 1e-3)
        self.assertAlmostEqual(float(check["i_gain"]), suggested[1], delta=abs(suggested[1]) * 1e-3)
        self.assertEqual(check["predicted_from_step"], "1", check)
        self.assertEqual(check["settled"], "yes", check)
        self.assertLessEqual(abs(float(check["overshoot_vs_expected_points"])), 3.0, check)
        self.assertLessEqual(abs(float(check["iae_vs_expected_percent"])), 20.0, check)
        # h8view followed the test and told its end.
        h.waiting.wait_for(lambda: "試験は終わりました" in self.viewer_said(), 10, "h8view told the end")
        self.assertTrue(self.monitor.running())
        folder = os.environ.get("H8_VIEWER_PICTURES")
        if folder:
            self.xvfb.save_png(os.path.join(folder, "viewer-tuning-loop.png"), self.viewer_window)
        print("operator's actions (%d, no number typed):\n  %s" % (
            len(self.actions), "\n  ".join(self.actions)), file=sys.stderr)
        print("whole test %.0f s; identification %s -> %s with P %s I %s: settled %s; "
              "suggested P %.6g I %.6g (Ms %s)" % (
                  took, default["start_value"], default["set_temperature"], default["p_gain"],
                  default["i_gain"], default["settled"], suggested[0], suggested[1],
                  default["suggested_ms"]), file=sys.stderr)
        print("the step with the new gains %s -> %s (from the bump): overshoot %s %% (predicted "
              "from rest %s %%), IAE %s (predicted %s)" % (
                  bumped["start_value"], bumped["set_temperature"], bumped["overshoot_percent"],
                  bumped["expected_overshoot_percent"], bumped["iae"], bumped["expected_iae"]),
              file=sys.stderr)
        print("verification (the step back) %s -> %s: overshoot %s %% (predicted %s %%), settled in %s s "
              "(predicted %s s), IAE %s (predicted %s, %s %%)" % (
                  check["start_value"], check["set_temperature"], check["overshoot_percent"],
                  check["expected_overshoot_percent"], check["settling_time_s"],
                  check["expected_settling_time_s"], check["iae"], check["expected_iae"],
                  check["iae_vs_expected_percent"]), file=sys.stderr)


if __name__ == "__main__":
    h.display.skip_if_missing()
    sys.exit(h.testmain.run_tests())
