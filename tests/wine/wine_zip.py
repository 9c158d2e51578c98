"""h8monitor.exe from the unpacked zip against the native h8sim: the checks of
the Linux end-to-end test, the session's end, a second start, the rescue from a
read-only folder, the command line, and the port that goes away and comes back
around the settings dialog."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import h8harness as h
from wine_common import KEEP, SHOTS, WineSession, ZIP_PERIOD_MS, read_bytes, wait_painted


class ZipEndToEnd(h.monitor_run.MonitorRun):
    """The checks of the Linux end-to-end test, on the program from the zip,
    its frames ZIP_PERIOD_MS apart."""

    PERIOD_MS = ZIP_PERIOD_MS

    def period_ms(self):
        return self.PERIOD_MS

    def setUp(self):
        self.xvfb = h.display.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.session = WineSession(
            self.xvfb,
            sim_args=["--period", str(self.PERIOD_MS), "--speedup", "20", "--frames",
                      str(h.monitor_run.FRAMES), "--linger", "600000"],
            ini_extra=h.folder.SET_DEFAULTS)
        self.addCleanup(self.session.stop)

    def check_chart(self, frames):
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "zip-monitor.png"), self.session.window)
        super().check_chart(frames)


def monitor_with_lines(test, lines):
    """The unpacked program on an Xvfb of its own against h8sim, its window
    found and `lines` frames in ddd.dat; all of it stopped at the test's end."""
    xvfb = h.display.Xvfb()
    test.addCleanup(xvfb.stop)
    s = WineSession(xvfb, sim_args=["--period", "300", "--speedup", "20", "--linger",
                                    "600000"], ini_extra=h.folder.SET_DEFAULTS)
    test.addCleanup(s.stop)
    s.start_monitor()
    window = s.find_window()
    h.waiting.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines, 30,
                       f"{lines} lines in ddd.dat")
    return xvfb, s, window


class SessionEnd(unittest.TestCase):
    """The end of the Windows session (Wine sends WM_QUERYENDSESSION and
    WM_ENDSESSION to every window, then ends what is left): the program saves
    as on a close request and ends by itself, with status 0.  What is checked
    is the outcome; Qt's own handling of WM_ENDSESSION, which quits the event
    loop, would give the same one without the program's filter."""

    def test_session_end_saves_and_ends(self):
        _, s, _ = monitor_with_lines(self, 3)
        self.assertNotIn("[FORM]", s.ini_text(), "no window position before the way out")
        s.prefix.run(["wineboot", "--end-session"], timeout=60)
        self.assertEqual(s.wait_monitor_end(), 0, "ended by itself at the session's end: " +
                         s.monitor_output())
        ini = s.ini_text()
        self.assertRegex(ini, re.compile(r"^PIDLeft=", re.M), "the window position saved")
        self.assertRegex(ini, re.compile(r"^BAUDRATE=", re.M | re.I), "the line settings saved")
        self.assertTrue(h.folder.well_formed(h.folder.split_lines(s.ddd_bytes())),
                        "ddd.dat of whole lines")


class SecondInstance(unittest.TestCase):
    """A second start in the same folder meets the first one's named mutex:
    it says so in a box and ends; the first goes on with its port and log."""

    def test_second_start_is_refused(self):
        xvfb, s, window = monitor_with_lines(self, 2)
        ini_before = s.ini_text()

        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        second = s.prefix.popen([s.exe], cwd="/", stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: second.poll() is None and (second.kill(), second.wait(10)))
        box = h.waiting.wait_for(lambda: [w for w in xvfb.windows(h.layout.TITLE) if w != window],
                                 60,
                                 "the second instance's refusal")
        xvfb.key(box[0], "Return")
        h.waiting.wait_for(lambda: second.poll() is not None, 30, "the second instance to end")
        self.assertEqual(second.returncode, 3, "the refused start's own exit status")
        self.assertEqual(s.ini_text(), ini_before, "Mon0.ini untouched by the second")

        lines = s.ddd_bytes().count(b"\r\n")
        h.waiting.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines + 3, 30,
                           "the first still logging")
        self.assertIsNone(s.monitor.poll(), "the first still running")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0, "the first ended on its close request")


class RescueFromAReadOnlyFolder(unittest.TestCase):
    """The unpacked program in a folder it cannot add files to: the frames
    ddd.dat and ddd.csv could not take go, on the way out, to rescue files
    in %LOCALAPPDATA%\\h8monitor, and a box says so before the program
    ends (h8monitor.log cannot be written there either)."""

    def test_where_the_rescued_lines_went_is_said_in_a_box(self):
        xvfb = h.display.Xvfb()
        self.addCleanup(xvfb.stop)
        s = WineSession(xvfb, sim_args=["--period", "300", "--speedup", "20", "--linger",
                                        "600000"], ini_extra=h.folder.SET_DEFAULTS)
        self.addCleanup(s.stop)
        if subprocess.run(["chattr", "+i", s.folder], capture_output=True).returncode != 0:
            self.skipTest("no folder can be made unwritable here")
        self.addCleanup(lambda: subprocess.run(["chattr", "-i", s.folder]))
        s.start_monitor()
        window = s.find_window()

        def others():
            return [w for w in xvfb.windows(h.layout.TITLE) if w != window]
        # The fault of ddd.dat is told once when it begins, without stopping
        # the monitoring.
        notice = h.waiting.wait_for(others, 60, "the data log's fault told")[0]
        xvfb.key(notice, "Return")
        h.waiting.wait_for(lambda: not others(), 30, "the notice answered")
        h.waiting.wait_for(lambda: len(s.sim.frames()) >= 4, 30, "4 frames sent")
        self.assertFalse(os.path.exists(os.path.join(s.folder, "ddd.dat")))

        s.request_close()
        box = h.waiting.wait_for(lambda: [w for w in xvfb.windows(h.layout.TITLE) if w != window],
                                 60,
                                 "the box at the way out")[0]
        wait_painted(xvfb, box)
        os.makedirs(SHOTS, exist_ok=True)
        xvfb.save_png(os.path.join(SHOTS, "rescue-box.png"), box)
        self.assertIsNone(s.monitor.poll(), "the program waits on its box")
        rescue = s.prefix.user_dir("AppData", "Local", "h8monitor")
        names = sorted(os.listdir(rescue)) if os.path.isdir(rescue) else []
        self.assertTrue([n for n in names if re.match(r"ddd-rescued-.*\.dat$", n)], names)
        self.assertTrue([n for n in names if re.match(r"ddd-rescued-.*\.csv$", n)], names)
        xvfb.key(box, "Return")
        self.assertEqual(s.wait_monitor_end(), 0, s.monitor_output())
        # stderr names the same files, each path in one kind of separator.
        said = re.findall(r" in (\S*ddd-rescued-\S*)", s.monitor_output())
        self.assertEqual(len(said), 2, s.monitor_output())
        for path in said:
            self.assertNotIn("/", path)
            self.assertRegex(path, r"^C:\\users\\[^\\]+\\AppData\\Local\\h8monitor\\ddd-rescued-")
        # Every line held is one of h8sim's frames.
        dat = [n for n in names if n.endswith(".dat")][0]
        held = h.folder.split_lines(read_bytes(os.path.join(rescue, dat)))
        self.assertGreaterEqual(len(held), 2)
        sent = {h.folder.log_line(v1, v2) for _, v1, v2, _ in s.sim.frames()}
        self.assertEqual([line for line in held if line not in sent], [])


class CommandLine(unittest.TestCase):
    """--help and --version of the window program: to the handle it was
    started with, else in a message box; the text is Windows' own."""

    def setUp(self):
        self.xvfb = h.display.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.dir = tempfile.mkdtemp(prefix="h8wine-help-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(self.dir, ignore_errors=True))
        self.prefix = h.wine.WinePrefix(os.path.join(self.dir, "prefix"), self.xvfb.display,
                                        keep=KEEP)
        self.addCleanup(self.prefix.remove)
        with zipfile.ZipFile(os.environ["H8_WINDOWS_ZIP"]) as z:
            z.extractall(self.prefix.drive_c())
        self.exe = self.prefix.drive_c("H8Monitor", "h8monitor.exe")

    def test_help_and_version_on_the_handle_given(self):
        out = self.prefix.run([self.exe, "--help"], timeout=60)
        text = out.stdout.decode("utf-8")
        for part in ("C:\\H8Monitor", "Mon0.ini", "ddd.csv", "h8monitor.log", "COM1 to COM29",
                     "Device Manager"):
            self.assertIn(part, text)
        for part in ("[PORTS]", "/dev", "dialout", "XDG", "signal", "TERM"):
            self.assertNotIn(part, text)
        self.assertEqual(self.xvfb.windows("H8\u3000Monitor"), [], "no box")
        version = self.prefix.run([self.exe, "--version"], timeout=60)
        self.assertRegex(version.stdout.decode("utf-8"), r"^h8monitor 1\.")

    def test_both_programs_print_alike(self):
        # One rule for both: the bytes as on Linux, lines ending in LF; /? as
        # a Windows user types it is --help.
        viewer = self.prefix.drive_c("H8Monitor", "h8view.exe")
        for exe, name in ((self.exe, "h8monitor"), (viewer, "h8view")):
            with self.subTest(program=name):
                help_text = self.prefix.run([exe, "--help"], timeout=60).stdout
                self.assertIn(b"--version", help_text)
                self.assertNotIn(b"\r", help_text)
                self.assertTrue(help_text.endswith(b"\n"))
                self.assertEqual(self.prefix.run([exe, "/?"], timeout=60).stdout, help_text,
                                 "/? shows the help")
                version = self.prefix.run([exe, "--version"], timeout=60).stdout
                self.assertEqual(version, b"%s 1.0\n" % name.encode())
        self.assertEqual(self.xvfb.windows("H8\u3000Monitor"), [], "no box, no window")

    def boxes(self):
        # (xdotool's output is split at blanks, the ideographic one too.)
        return [int(w) for w in self.xvfb.xdotool("search", "--onlyvisible", "--name", ".")
                if self.xvfb.title(int(w)) == "H8\u3000Monitor"]

    def start_as_from_explorer(self, *args):
        # `start /unix` hands it no handle and no console (closing the Linux
        # side's descriptors does not: Wine gives it others).
        starter = self.prefix.popen(["start", "/unix", self.exe, *args],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: starter.poll() is None and (starter.kill(), starter.wait(10)))

    def test_help_without_a_handle_in_a_wide_box(self):
        self.start_as_from_explorer("--help")
        window = h.waiting.wait_for(self.boxes, 60, "the help's box")[0]
        wait_painted(self.xvfb, window)
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "help-box.png"), window)
        _, _, width, height = self.xvfb.geometry(window)
        # The help's lines are up to 80 columns: a box that keeps them is
        # wider than 80 columns of a 6-pixel face (the half width of a
        # 12-pixel ＭＳ ゴシック), and not taller than wide.
        self.assertGreaterEqual(width, 80 * 6, "the box %dx%d" % (width, height))
        self.assertGreaterEqual(width, height, "the box %dx%d" % (width, height))
        self.xvfb.key(window, "Return")
        h.waiting.wait_for(lambda: not self.prefix.processes("h8monitor.exe"), 30,
                           "the program to end once the box was answered")

    def test_version_without_a_handle_in_a_box(self):
        # Started as from Explorer, captioned as every other box.
        self.start_as_from_explorer("--version")
        window = h.waiting.wait_for(self.boxes, 60, "the version's box")[0]
        wait_painted(self.xvfb, window)
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "version-box.png"), window)
        self.assertTrue(self.prefix.processes("h8monitor.exe"), "the program waits on its box")
        self.xvfb.key(window, "Return")
        h.waiting.wait_for(lambda: not self.prefix.processes("h8monitor.exe"), 30,
                           "the program to end once the box was answered")


def csv_events(session):
    """The event column of the unpacked program's ddd.csv, row by row."""
    text = session.file_bytes("ddd.csv").decode("utf-8", "replace")
    return [row.split(",")[2] if row.count(",") >= 2 else "" for row in text.split("\r\n")[1:]
            if row]


class ReconnectAndDialog(unittest.TestCase):
    """The device behind COM1 goes away (h8sim hangs up, its pseudo-terminal
    gone) and comes back (a new h8sim, COM1 pointed at its terminal): the
    loss and the return in ddd.csv and h8monitor.log, no box, the window as
    it was.  Then 設定 in the dialog with nothing changed: the port opens
    again and frames go on, or, where the reopen fails, a box says so and
    h8monitor.log names it; monitoring never stops without a word."""

    def setUp(self):
        self.xvfb = h.display.Xvfb()
        self.addCleanup(self.xvfb.stop)

    def start(self, parity):
        ini = h.folder.SET_DEFAULTS + "[COM]\r\nPARITY=%d\r\n" % parity
        s = WineSession(self.xvfb, sim_args=["--period", "700", "--speedup", "20",
                                             "--hangup-after", "5", "--hangup-delay", "300"],
                        ini_extra=ini)
        self.addCleanup(s.stop)
        s.start_monitor()
        return s, s.find_window()

    def come_back(self, s):
        """A second h8sim on the same link; COM1's dosdevices link follows it
        (the registry's mapping is read only when Wine's server starts)."""
        sim = h.sim.Sim(s.link, "--period", "700", "--speedup", "20", "--linger", "600000",
                        quiet=False, tx_log=os.path.join(s.dir, "sim2-tx.log"),
                        rx_log=os.path.join(s.dir, "sim2-rx.log"))
        self.addCleanup(sim.stop)
        com1 = os.path.join(s.prefix.path, "dosdevices", "com1")
        if os.path.lexists(com1):
            os.remove(com1)
        os.symlink(os.path.realpath(s.link), com1)
        return sim

    def log_text(self, s):
        return s.file_bytes("h8monitor.log").decode("utf-8", "replace")

    def test_port_away_and_back_then_set_unchanged(self):
        s, window = self.start(parity=0)
        self.assertEqual(s.sim.wait(60), 0, "the first h8sim hung up")
        h.waiting.wait_for(lambda: "port_lost" in csv_events(s), 30, "the port_lost row")
        h.waiting.wait_for(lambda: "the port went away" in self.log_text(s), 30,
                           "the loss in h8monitor.log")
        self.assertEqual(self.xvfb.windows(), [window], "no box while the port is away")
        self.assertEqual(self.xvfb.title(window), h.layout.TITLE)

        sim2 = self.come_back(s)
        h.waiting.wait_for(lambda: "port_back" in csv_events(s), 60, "the port_back row")
        # The log line follows the row (both from one event, the row first).
        h.waiting.wait_for(lambda: "the port is back" in self.log_text(s), 30,
                           "the return in h8monitor.log")
        lines = s.ddd_bytes().count(b"\r\n")
        h.waiting.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines + 3, 30,
                           "frames of the second h8sim in ddd.dat")
        self.assertEqual(self.xvfb.windows(), [window], "no box after the return")
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "reconnected-monitor.png"), window)

        # 設定 with nothing changed, no parity: the same line opens again.
        self.press_set_unchanged(window)
        lines = s.ddd_bytes().count(b"\r\n")
        h.waiting.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines + 3, 30,
                           "frames after the reopen")
        self.assertEqual(self.xvfb.windows(), [window], "no box after the reopen")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0)
        self.assertEqual(csv_events(s).count("port_back"), 1)
        sim2.stop()

    def press_set_unchanged(self, window):
        self.xvfb.key(window, "alt+s")
        self.xvfb.key(window, "c")
        dialog = h.waiting.wait_for(lambda: self.xvfb.windows("RS232の設定"), 30,
                                    "the settings dialog")[0]
        self.xvfb.key(dialog, "Return")
        h.waiting.wait_for(lambda: not self.xvfb.windows("RS232の設定"), 30, "the dialog closed")

    def test_a_failed_reopen_is_told(self):
        # Even parity: this kernel's pseudo-terminal refuses Wine's repeated
        # request for it, a real port does not.  Either way the operator knows.
        s, window = self.start(parity=2)
        h.waiting.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= 2, 30, "2 lines in ddd.dat")
        self.press_set_unchanged(window)
        lines = s.ddd_bytes().count(b"\r\n")

        def told_or_going_on():
            boxes = [w for w in self.xvfb.windows() if w != window]
            if boxes:
                return ("told", boxes[0])
            if s.ddd_bytes().count(b"\r\n") >= lines + 2:
                return ("going on", None)
            return None
        outcome, box = h.waiting.wait_for(told_or_going_on, 30, "a box or frames after the reopen")
        print("the unchanged 設定 with even parity: %s" % outcome, file=sys.stderr)
        if outcome == "told":
            wait_painted(self.xvfb, box)
            os.makedirs(SHOTS, exist_ok=True)
            self.xvfb.save_png(os.path.join(SHOTS, "reopen-failed-box.png"), box)
            self.xvfb.key(box, "Return")
            h.waiting.wait_for(lambda: self.xvfb.windows() == [window], 30, "the box closed")
            h.waiting.wait_for(lambda: "did not open again" in self.log_text(s), 10,
                               "the failed reopen in h8monitor.log")
            self.assertIsNone(s.monitor.poll(), "the program runs on")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0)
