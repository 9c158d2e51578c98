#!/usr/bin/env python3
"""The Windows program under Wine: the cross-built unit suite (the COM port
tests over a pseudo-terminal mapped into Wine's registry), h8monitor.exe from
the unpacked zip against the native h8sim with the checks of the Linux
end-to-end test, the same program publishing to the Linux mosquitto broker
on the loopback (plain, TLS, a password file), and the per-user installer in a fresh prefix (install,
start, talk to h8sim, uninstall), and the installed viewer (--steps from
the console, its window drawing a record).  Run by scripts/windows, which sets:

  H8_WINDOWS_BUILD      the cross-build folder (the test executables)
  H8_WINDOWS_QT         the Windows Qt prefix (DLLs of the test executables)
  H8_MINGW_RUNTIME      folders of the mingw runtime DLLs, ';'-separated
  H8_WINDOWS_MQTT       the Windows libmosquitto and OpenSSL prefix (their DLLs)
  H8_WINDOWS_ZIP        the zip;  H8_WINDOWS_INSTALLER  the installer
  H8SIM                 the native h8sim;  H8VIEW  the native h8view
  H8_WINDOWS_SHOTS      where the screenshots go (default: build folder/wine-shots)
  H8_KEEP_FOLDERS       keep the prefixes and folders"""

import csv
import io
import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import h8harness as h
from h8harness import viewer_record

KEEP = bool(os.environ.get("H8_KEEP_FOLDERS"))
BUILD = os.environ.get("H8_WINDOWS_BUILD", "")
SHOTS = os.environ.get("H8_WINDOWS_SHOTS") or os.path.join(BUILD or tempfile.gettempdir(),
                                                          "wine-shots")


def dll_path():
    qt = os.environ["H8_WINDOWS_QT"]
    runtime = [p for p in os.environ.get("H8_MINGW_RUNTIME", "").split(";") if p]
    mqtt = os.path.join(os.environ["H8_WINDOWS_MQTT"], "bin")
    return ";".join(h.windows_path(p) for p in [os.path.join(qt, "bin"), mqtt, *runtime])


class UnitSuite(unittest.TestCase):
    """Every cross-built test executable, each run whole under wine64."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="h8wine-unit-")
        cls.prefix = h.WinePrefix(os.path.join(cls.dir, "prefix"), keep=KEEP)
        cls.pty = h.EchoPty()
        cls.prefix.map_port("COM5", cls.pty.name)
        # Qt's offscreen platform on Windows knows only the fonts of one
        # folder (QT_QPA_FONTDIR), not the system's: the IPA faces that stand
        # in for the Gothic ones, as on Linux.
        cls.fonts = os.path.join(cls.dir, "fonts")
        os.makedirs(cls.fonts)
        for family in ("IPAGothic", "IPAPGothic"):
            path = subprocess.run(["fc-match", "-f", "%{file}", family], capture_output=True,
                                  text=True, check=True).stdout
            shutil.copy(path, os.path.join(cls.fonts, family + os.path.splitext(path)[1]))
        cls.prefix.set_env("QT_QPA_PLATFORM", "offscreen")
        cls.prefix.set_env("QT_QPA_FONTDIR", h.windows_path(cls.fonts))

    @classmethod
    def tearDownClass(cls):
        cls.prefix.remove()
        cls.pty.close()
        if not KEEP:
            shutil.rmtree(cls.dir, ignore_errors=True)

    def test_every_test_executable_passes(self):
        exes = sorted(os.path.join(d, f) for d, _, files in os.walk(os.path.join(BUILD, "tests"))
                      for f in files if f.endswith("_tests.exe"))
        self.assertGreaterEqual(len(exes), 6, exes)
        env = {"WINEPATH": dll_path(), "H8_TEST_COM_PORT": "COM5"}
        failed = []
        for exe in exes:
            name = os.path.basename(exe)
            started = time.monotonic()
            out = self.prefix.run([exe], timeout=900, env=env, check=False)
            text = (out.stdout + out.stderr).decode("utf-8", "replace")
            summary = re.findall(r"^\[  (?:PASSED|FAILED|SKIPPED) +\].*$", text, re.M)
            print("%s: status %d in %.1f s; %s" % (name, out.returncode,
                                                  time.monotonic() - started,
                                                  "; ".join(s.strip() for s in summary[:3])),
                  file=sys.stderr)
            if out.returncode != 0:
                failed.append(name)
                print(text[-6000:], file=sys.stderr)
            # The COM port tests must have run, not been skipped.
            if name == "h8_serial_tests.exe":
                self.assertIsNone(re.search(r"\[  SKIPPED \] WinSerialDeviceTest\.", text),
                                  "COM port tests skipped")
                self.assertIsNotNone(re.search(r"\[       OK \] WinSerialDeviceTest\.Open", text),
                                     "COM port tests ran")
        self.assertEqual(failed, [], "test executables that failed")


def unpacked_zip(test):
    """The zip unpacked into a folder of the test's: its H8Monitor folder."""
    folder = tempfile.mkdtemp(prefix="h8wine-zip-")
    test.addCleanup(lambda: KEEP or shutil.rmtree(folder, ignore_errors=True))
    with zipfile.ZipFile(os.environ["H8_WINDOWS_ZIP"]) as z:
        z.extractall(folder)
    return os.path.join(folder, "H8Monitor")


def pe_sections(path):
    """The section names of a Windows executable or DLL, long ones whole."""
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", path], capture_output=True,
                         text=True, check=True).stdout
    return re.findall(r"^\s*\d+\s+(\S+)\s", out, re.M)


def resource(path, kind):
    """The bytes of one resource type of a Windows executable (wrestool)."""
    return subprocess.run(["wrestool", "-x", "--raw", "--type=" + kind, path],
                          capture_output=True, check=True).stdout


class Package(unittest.TestCase):
    """What the zip carries, looked at as files: no settings file that an
    unpacking over the old folder would put over the operator's, libraries
    without their debug sections, and both programs with an icon, version
    information and a manifest."""

    def test_no_settings_file_in_the_zip(self):
        with zipfile.ZipFile(os.environ["H8_WINDOWS_ZIP"]) as z:
            names = [n.rsplit("/", 1)[-1].lower() for n in z.namelist()]
        self.assertIn("h8monitor.exe", names)
        self.assertNotIn("mon0.ini", names)

    def test_shipped_binaries_have_no_debug_sections(self):
        folder = unpacked_zip(self)
        binaries = sorted(os.path.join(d, f) for d, _, files in os.walk(folder) for f in files
                          if f.endswith((".dll", ".exe")))
        self.assertGreaterEqual(len(binaries), 12, binaries)
        debug = {os.path.relpath(b, folder): [s for s in pe_sections(b) if s.startswith(".debug")]
                 for b in binaries}
        self.assertEqual({name: s for name, s in debug.items() if s}, {},
                         "debug sections shipped")

    def test_both_programs_carry_icon_version_and_manifest(self):
        folder = unpacked_zip(self)
        for exe, product in (("h8monitor.exe", "H8 Monitor"), ("h8view.exe", "H8 Viewer")):
            path = os.path.join(folder, exe)
            with self.subTest(exe=exe):
                self.assertTrue(resource(path, "group_icon"), "an icon")
                version = resource(path, "version").decode("utf-16-le", "replace")
                self.assertIn(exe, version, "OriginalFilename")
                self.assertIn(product, version, "FileDescription")
                self.assertIn("1.0", version)
                manifest = resource(path, "24")
                for part in (b"PerMonitorV2", b"asInvoker", b"Microsoft.Windows.Common-Controls"):
                    self.assertIn(part, manifest)


    def test_readme_tells_of_both_programs_and_the_menu_as_shown(self):
        with zipfile.ZipFile(os.environ["H8_WINDOWS_ZIP"]) as z:
            readme = z.read("H8Monitor/README.txt").decode("utf-8-sig")
        for part in ("h8view.exe", "H8 Viewer", "設定(S)", "通信条件設定(C)"):
            self.assertIn(part, readme)
        self.assertNotIn("(&", readme, "the menu as the window shows it, not as it is coded")
        self.assertNotIn("Mon0.ini shipped", readme)


class FirstStart(unittest.TestCase):
    """The unpacked program started where no Mon0.ini is: it writes the
    first-start one (the D gain it cannot be typed), as the installer's
    first start finds it."""

    def test_first_start_writes_the_settings_file(self):
        xvfb = h.Xvfb()
        self.addCleanup(xvfb.stop)
        s = WineSession(xvfb, sim_args=["--period", "300", "--speedup", "20", "--linger",
                                        "600000"], ini_extra=None)
        self.addCleanup(s.stop)
        self.assertFalse(os.path.exists(os.path.join(s.folder, "Mon0.ini")))
        s.start_monitor()
        s.find_window()
        self.assertRegex(s.file_bytes("Mon0.ini"), re.compile(rb"^\[SET\]\r\nDs= 0\r\n", re.M),
                         "the first-start Mon0.ini holds the D gain")
        h.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= 2, 30, "2 lines in ddd.dat")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0)
        ini = s.ini_text()
        self.assertIn("[COM]", ini, "the way out wrote the line settings")
        self.assertRegex(ini, re.compile(r"^Ds= ?0\r$", re.M), "the D gain kept")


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
    probe = h.EventLoopProbe(xvfb.display, window, interval_s=0.01).start()
    try:
        probe.wait_steady(steady_s=1.0, within_s=0.05, timeout_s=timeout_s)
    finally:
        probe.stop()
    release_sim(sim)


def wait_for_window(xvfb, monitor, output, timeout_s=60, interval_s=0.02):
    def look():
        if monitor.poll() is not None:
            raise h.Failure("h8monitor.exe ended (status %s): %s" % (monitor.returncode, output()))
        return xvfb.windows(h.TITLE)
    return h.wait_for(look, timeout_s, "the main window", interval_s)[0]


class WineSession(h.WindowSession):
    """What the Linux end-to-end test drives (h8harness.Session), with the
    Windows program unpacked from the zip into a fresh Wine prefix and its
    COM1 mapped to h8sim's pseudo-terminal."""

    def __init__(self, xvfb, sim_args=(), ini_extra=""):
        self.dir = tempfile.mkdtemp(prefix="h8wine-e2e-")
        self.xvfb = xvfb
        self.monitor = None
        self.window = None
        self.link = os.path.join(self.dir, "ttyH8sim")
        self.sim = h.Sim(self.link, *sim_args, quiet=False,
                         tx_log=os.path.join(self.dir, "sim-tx.log"),
                         rx_log=os.path.join(self.dir, "sim-rx.log"))
        try:
            self.prefix = h.WinePrefix(os.path.join(self.dir, "prefix"), xvfb.display, keep=KEEP)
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
            raise h.Failure("h8monitor.exe did not end within %s s" % timeout_s)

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


class ZipEndToEnd(h.MonitorRun):
    """The checks of the Linux end-to-end test, on the program from the zip.
    Frames come further apart than on Linux: a Windows program under Wine
    can be held up for some hundred milliseconds (the X server, the
    wineserver), and bytes that wait meanwhile would be read with the next
    frame's as one."""

    PERIOD_MS = max(h.monitor_run.PERIOD_MS, 700)

    def period_ms(self):
        return self.PERIOD_MS

    def setUp(self):
        self.xvfb = h.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.session = WineSession(
            self.xvfb,
            sim_args=["--period", str(self.PERIOD_MS), "--speedup", "20", "--frames",
                      str(h.monitor_run.FRAMES), "--linger", "600000"],
            ini_extra=h.SET_DEFAULTS)
        self.addCleanup(self.session.stop)

    def check_chart(self, frames):
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "zip-monitor.png"), self.session.window)
        super().check_chart(frames)


def monitor_with_lines(test, lines):
    """The unpacked program on an Xvfb of its own against h8sim, its window
    found and `lines` frames in ddd.dat; all of it stopped at the test's end."""
    xvfb = h.Xvfb()
    test.addCleanup(xvfb.stop)
    s = WineSession(xvfb, sim_args=["--period", "300", "--speedup", "20", "--linger",
                                    "600000"], ini_extra=h.SET_DEFAULTS)
    test.addCleanup(s.stop)
    s.start_monitor()
    window = s.find_window()
    h.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines, 30, f"{lines} lines in ddd.dat")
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
        self.assertTrue(h.well_formed(h.split_lines(s.ddd_bytes())), "ddd.dat of whole lines")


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
        box = h.wait_for(lambda: [w for w in xvfb.windows(h.TITLE) if w != window], 60,
                         "the second instance's refusal")
        xvfb.key(box[0], "Return")
        h.wait_for(lambda: second.poll() is not None, 30, "the second instance to end")
        self.assertEqual(second.returncode, 3, "the refused start's own exit status")
        self.assertEqual(s.ini_text(), ini_before, "Mon0.ini untouched by the second")

        lines = s.ddd_bytes().count(b"\r\n")
        h.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines + 3, 30,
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
        xvfb = h.Xvfb()
        self.addCleanup(xvfb.stop)
        s = WineSession(xvfb, sim_args=["--period", "300", "--speedup", "20", "--linger",
                                        "600000"], ini_extra=h.SET_DEFAULTS)
        self.addCleanup(s.stop)
        if subprocess.run(["chattr", "+i", s.folder], capture_output=True).returncode != 0:
            self.skipTest("no folder can be made unwritable here")
        self.addCleanup(lambda: subprocess.run(["chattr", "-i", s.folder]))
        s.start_monitor()
        window = s.find_window()

        def others():
            return [w for w in xvfb.windows(h.TITLE) if w != window]
        # The fault of ddd.dat is told once when it begins, without stopping
        # the monitoring.
        notice = h.wait_for(others, 60, "the data log's fault told")[0]
        xvfb.key(notice, "Return")
        h.wait_for(lambda: not others(), 30, "the notice answered")
        h.wait_for(lambda: len(s.sim.frames()) >= 4, 30, "4 frames sent")
        self.assertFalse(os.path.exists(os.path.join(s.folder, "ddd.dat")))

        s.request_close()
        box = h.wait_for(lambda: [w for w in xvfb.windows(h.TITLE) if w != window], 60,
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
        held = h.split_lines(read_bytes(os.path.join(rescue, dat)))
        self.assertGreaterEqual(len(held), 2)
        sent = {h.log_line(v1, v2) for _, v1, v2, _ in s.sim.frames()}
        self.assertEqual([line for line in held if line not in sent], [])


def wait_painted(xvfb, window):
    """Until the window's first painting is done: the same picture twice in a
    row, half a second apart."""
    previous = [None]

    def painted():
        shot = xvfb.screenshot(window).rgb
        same = shot == previous[0]
        previous[0] = shot
        return same
    h.wait_for(painted, 30, "the window painted", 0.5)


class CommandLine(unittest.TestCase):
    """--help and --version of the window program: to the handle it was
    started with, else in a message box; the text is Windows' own."""

    def setUp(self):
        self.xvfb = h.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.dir = tempfile.mkdtemp(prefix="h8wine-help-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(self.dir, ignore_errors=True))
        self.prefix = h.WinePrefix(os.path.join(self.dir, "prefix"), self.xvfb.display, keep=KEEP)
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
        window = h.wait_for(self.boxes, 60, "the help's box")[0]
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
        h.wait_for(lambda: not self.prefix.processes("h8monitor.exe"), 30,
                   "the program to end once the box was answered")

    def test_version_without_a_handle_in_a_box(self):
        # Started as from Explorer, captioned as every other box.
        self.start_as_from_explorer("--version")
        window = h.wait_for(self.boxes, 60, "the version's box")[0]
        wait_painted(self.xvfb, window)
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "version-box.png"), window)
        self.assertTrue(self.prefix.processes("h8monitor.exe"), "the program waits on its box")
        self.xvfb.key(window, "Return")
        h.wait_for(lambda: not self.prefix.processes("h8monitor.exe"), 30,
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
        self.xvfb = h.Xvfb()
        self.addCleanup(self.xvfb.stop)

    def start(self, parity):
        ini = h.SET_DEFAULTS + "[COM]\r\nPARITY=%d\r\n" % parity
        s = WineSession(self.xvfb, sim_args=["--period", "700", "--speedup", "20",
                                             "--hangup-after", "5", "--hangup-delay", "300"],
                        ini_extra=ini)
        self.addCleanup(s.stop)
        s.start_monitor()
        return s, s.find_window()

    def come_back(self, s):
        """A second h8sim on the same link; COM1's dosdevices link follows it
        (the registry's mapping is read only when Wine's server starts)."""
        sim = h.Sim(s.link, "--period", "700", "--speedup", "20", "--linger", "600000",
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
        h.wait_for(lambda: "port_lost" in csv_events(s), 30, "the port_lost row")
        h.wait_for(lambda: "the port went away" in self.log_text(s), 30,
                   "the loss in h8monitor.log")
        self.assertEqual(self.xvfb.windows(), [window], "no box while the port is away")
        self.assertEqual(self.xvfb.title(window), h.TITLE)

        sim2 = self.come_back(s)
        h.wait_for(lambda: "port_back" in csv_events(s), 60, "the port_back row")
        # The log line follows the row (both from one event, the row first).
        h.wait_for(lambda: "the port is back" in self.log_text(s), 30,
                   "the return in h8monitor.log")
        lines = s.ddd_bytes().count(b"\r\n")
        h.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines + 3, 30,
                   "frames of the second h8sim in ddd.dat")
        self.assertEqual(self.xvfb.windows(), [window], "no box after the return")
        os.makedirs(SHOTS, exist_ok=True)
        self.xvfb.save_png(os.path.join(SHOTS, "reconnected-monitor.png"), window)

        # 設定 with nothing changed, no parity: the same line opens again.
        self.press_set_unchanged(window)
        lines = s.ddd_bytes().count(b"\r\n")
        h.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= lines + 3, 30,
                   "frames after the reopen")
        self.assertEqual(self.xvfb.windows(), [window], "no box after the reopen")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0)
        self.assertEqual(csv_events(s).count("port_back"), 1)
        sim2.stop()

    def press_set_unchanged(self, window):
        self.xvfb.key(window, "alt+s")
        self.xvfb.key(window, "c")
        dialog = h.wait_for(lambda: self.xvfb.windows("RS232の設定"), 30, "the settings dialog")[0]
        self.xvfb.key(dialog, "Return")
        h.wait_for(lambda: not self.xvfb.windows("RS232の設定"), 30, "the dialog closed")

    def test_a_failed_reopen_is_told(self):
        # Even parity: this kernel's pseudo-terminal refuses Wine's repeated
        # request for it, a real port does not.  Either way the operator knows.
        s, window = self.start(parity=2)
        h.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= 2, 30, "2 lines in ddd.dat")
        self.press_set_unchanged(window)
        lines = s.ddd_bytes().count(b"\r\n")

        def told_or_going_on():
            boxes = [w for w in self.xvfb.windows() if w != window]
            if boxes:
                return ("told", boxes[0])
            if s.ddd_bytes().count(b"\r\n") >= lines + 2:
                return ("going on", None)
            return None
        outcome, box = h.wait_for(told_or_going_on, 30, "a box or frames after the reopen")
        print("the unchanged 設定 with even parity: %s" % outcome, file=sys.stderr)
        if outcome == "told":
            wait_painted(self.xvfb, box)
            os.makedirs(SHOTS, exist_ok=True)
            self.xvfb.save_png(os.path.join(SHOTS, "reopen-failed-box.png"), box)
            self.xvfb.key(box, "Return")
            h.wait_for(lambda: self.xvfb.windows() == [window], 30, "the box closed")
            h.wait_for(lambda: "did not open again" in self.log_text(s), 10,
                       "the failed reopen in h8monitor.log")
            self.assertIsNone(s.monitor.poll(), "the program runs on")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0)


UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\H8Monitor"


def reg_value(prefix, key, name):
    """A value of the registry as `reg query` prints it, or None."""
    out = prefix.run(["reg", "query", key, "/v", name], check=False)
    m = re.search(rb"^\s*" + re.escape(name.encode()) + rb"\s+REG_\w+\s+(.*?)\s*$", out.stdout,
                  re.M)
    return m.group(1).decode("utf-8", "replace") if m else None


def quiet_uninstall(prefix, work):
    """The uninstall entry's QuietUninstallString run as a deployment tool
    runs it: the command line as it stands, its status the answer."""
    command = reg_value(prefix, UNINSTALL_KEY, "QuietUninstallString")
    if not command:
        raise h.Failure("no QuietUninstallString")
    batch = os.path.join(work, "quiet-uninstall.cmd")
    with open(batch, "w", newline="") as f:
        f.write("@%s\r\n@exit /b %%ERRORLEVEL%%\r\n" % command)
    return prefix.run(["cmd", "/c", h.windows_path(batch)], timeout=300, check=False)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""

def make_tls_files(folder):
    """A CA made now and a broker certificate it signed, for 127.0.0.1 and
    localhost: (ca.crt, server.crt, server.key)."""
    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)  # noqa: E731
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=h8 test CA",
        "-keyout", ca_key, "-out", ca_crt)
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key,
        "-out", csr)
    run("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
        "-days", "2", "-extfile", ext, "-out", crt)
    return ca_crt, crt, key


class ZipPublishes(unittest.TestCase):
    """The program from the zip publishing to the Linux mosquitto on the
    loopback, seen by mosquitto_sub: the checks of the Linux MQTT test, and
    TLS against a CA made for the test."""

    TOPIC = h.MQTT_TOPIC

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="h8wine-mqtt-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(self.work, ignore_errors=True))
        self.xvfb = h.Xvfb()
        self.addCleanup(self.xvfb.stop)

    def start_broker(self, extra_config=""):
        folder = os.path.join(self.work, "broker")
        os.makedirs(folder, exist_ok=True)
        self.broker = h.Broker(folder, extra_config)
        self.broker.start()
        self.addCleanup(self.broker.stop)

    def subscribe(self, **kwargs):
        self.sub = h.Subscriber(self.broker, self.TOPIC + "/#", os.path.join(self.work, "sub.out"),
                                **kwargs)
        self.addCleanup(self.sub.stop)
        # The subscriber's session must stand before anything is published.
        h.wait_for(lambda: self.broker_log().count("New client connected") >= 1, 20,
                   "the subscriber's session")

    def broker_log(self):
        try:
            with open(os.path.join(self.broker.folder, "broker.log"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start(self, mqtt_section, frames=0):
        args = ["--period", str(ZipEndToEnd.PERIOD_MS), "--speedup", "20", "--linger", "600000"]
        if frames:
            args += ["--frames", str(frames)]
        self.session = WineSession(self.xvfb, sim_args=args,
                                   ini_extra=h.SET_DEFAULTS + mqtt_section)
        self.addCleanup(self.session.stop)
        self.session.start_monitor()
        self.session.find_window()
        return self.session

    def ddd_values(self):
        return h.values_of(h.split_lines(self.session.ddd_bytes()))

    def frames(self):
        return h.first_of_each(self.sub.on(self.TOPIC + "/frame"))

    def check_frames_match_the_log(self, timeout_s=30):
        values = self.ddd_values()
        self.sub.wait_for(lambda _: len(self.frames()) >= len(values), timeout_s, "the frames")
        frames = self.frames()
        self.assertEqual([f["seq"] for f in frames], list(range(1, len(values) + 1)))
        self.assertEqual([(f["value1"], f["value2"]) for f in frames], values)
        return frames

    def test_frames_set_and_status_with_the_will(self):
        self.start_broker()
        self.subscribe()
        s = self.start(self.broker.ini_section(self.TOPIC), frames=6)
        h.wait_for(lambda: len(self.ddd_values()) >= 6, 90, "six frames in ddd.dat")
        frames = self.check_frames_match_the_log()
        # Every frame h8sim sent, in order (the same values can come twice).
        sent = [(v1, v2, hexes.replace(" ", "")[:10]) for _, v1, v2, hexes in s.sim.frames()]
        self.assertEqual([(f["value1"], f["value2"], f["bytes"]) for f in frames],
                         sent[:len(frames)])
        for f in frames:
            self.assertRegex(f["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
        self.assertEqual(self.sub.on(self.TOPIC + "/status")[-1][2], "online")

        s.click_client(*h.SET_BUTTON)
        self.sub.wait_for(lambda _: self.sub.on(self.TOPIC + "/set"), 30, "the 設定 message")
        sets = h.first_of_each(self.sub.on(self.TOPIC + "/set"))
        self.assertEqual(len(sets), 1)
        self.assertEqual((sets[0]["seq"], sets[0]["Ts"], sets[0]["Ps"], sets[0]["Is"],
                          sets[0]["Ds"]), (1, 200, 0.008, 1e-05, 0))
        self.assertEqual(sets[0]["bytes"], "07D00001388000000064000000000000")

        # Killed: the broker tells everyone through the will, retained.
        s.monitor.kill()
        s.monitor.wait(10)
        self.sub.wait_for(lambda _: self.sub.on(self.TOPIC + "/status")[-1][2] == "offline", 30,
                          "offline after the kill")
        late = h.Subscriber(self.broker, self.TOPIC + "/status",
                            os.path.join(self.work, "late.out"), client_id="h8-late")
        try:
            late.wait_for(lambda lines: lines, 10, "the retained status")
            _, _, retained, payload = late.lines()[0]
            self.assertEqual((retained, payload), (True, "offline"))
        finally:
            late.stop()

    def test_broker_restart_loses_no_frame(self):
        self.start_broker()
        self.subscribe()
        s = self.start(self.broker.ini_section(self.TOPIC), frames=14)
        h.wait_for(lambda: len(self.ddd_values()) >= 3, 90, "three frames")
        self.broker.stop()
        h.wait_for(lambda: "retrying, messages wait" in s.monitor_output(), 30,
                   "the program to see the broker gone")
        away = len(self.ddd_values())
        h.wait_for(lambda: len(self.ddd_values()) >= away + 3, 60,
                   "frames while the broker is away")
        self.broker.start()
        h.wait_for(lambda: len(self.ddd_values()) >= 14, 60, "all fourteen frames")
        self.check_frames_match_the_log(timeout_s=60)
        told = [line.strip() for line in s.monitor_output().splitlines() if "MQTT" in line]
        publishing = "h8monitor: MQTT: publishing to 127.0.0.1:%d under %s" % (self.broker.port,
                                                                           self.TOPIC)
        self.assertEqual(told.count(publishing), 2, told)

    def test_tls_with_a_ca_made_now(self):
        tls = os.path.join(self.work, "tls")
        os.makedirs(tls)
        ca, crt, key = make_tls_files(tls)
        self.start_broker(f"cafile {ca}\ncertfile {crt}\nkeyfile {key}\n")
        self.subscribe(tls_ca=ca)
        s = self.start(self.broker.ini_section(self.TOPIC, f"CaFile={h.windows_path(ca)}\r\n"),
                       frames=4)
        h.wait_for(lambda: len(self.ddd_values()) >= 4, 90, "four frames in ddd.dat")
        self.check_frames_match_the_log()
        self.assertEqual(self.sub.on(self.TOPIC + "/status")[-1][2], "online")
        self.assertIn("MQTT: publishing to 127.0.0.1:%d" % self.broker.port, s.monitor_output())

    def test_tls_refuses_a_broker_another_ca_signed(self):
        tls = os.path.join(self.work, "tls")
        other = os.path.join(self.work, "other")
        os.makedirs(tls)
        os.makedirs(other)
        ca, crt, key = make_tls_files(tls)
        other_ca, _, _ = make_tls_files(other)
        self.start_broker(f"cafile {ca}\ncertfile {crt}\nkeyfile {key}\n")
        self.subscribe(tls_ca=ca)
        s = self.start(self.broker.ini_section(self.TOPIC,
                                               f"CaFile={h.windows_path(other_ca)}\r\n"))
        h.wait_for(lambda: len(self.ddd_values()) >= 3, 90, "three frames in ddd.dat")
        h.wait_for(lambda: "retrying, messages wait" in s.monitor_output(), 30,
                   "the refused handshake told")
        self.assertEqual(self.sub.lines(), [], "nothing reached the broker")

    def test_password_file_others_may_read_is_refused(self):
        self.start_broker()
        self.subscribe()
        pw = os.path.join(self.work, "mqtt.pw")
        with open(pw, "w") as f:
            f.write("secret\n")
        # Wine shows the others' read bit as an entry allowing Everyone.
        os.chmod(pw, 0o644)
        pw_win = h.windows_path(pw)
        s = self.start(self.broker.ini_section(
            self.TOPIC, f"Username=oven\r\nPasswordFile={pw_win}\r\n"))
        h.wait_for(lambda: len(self.ddd_values()) >= 2, 90, "two frames")
        out = s.monitor_output()
        self.assertIn("MQTT publishing is off: the password file " + pw_win +
                      " can be read or changed by others (Everyone may)", out)
        self.assertIn('icacls "%s" /inheritance:r /grant:r "%%USERNAME%%:F"' % pw_win, out)
        h.wait_for(lambda: len(self.ddd_values()) >= 4, 30, "the monitor running on")
        self.assertIsNone(s.monitor.poll(), "the monitor runs on")
        self.assertEqual(self.sub.lines(), [], "nothing reached the broker")

    def test_private_password_file_logs_in(self):
        pw = os.path.join(self.work, "mqtt.pw")
        with open(pw, "w") as f:
            f.write("s3cret\n")
        os.chmod(pw, 0o600)
        passwd = os.path.join(self.work, "passwd")
        with open(passwd, "w") as f:
            f.write("oven:s3cret\nreader:r\n")
        subprocess.run(["mosquitto_passwd", "-U", passwd], check=True, capture_output=True)
        self.start_broker(f"allow_anonymous false\npassword_file {passwd}\n")
        self.subscribe(username="reader", password="r")
        s = self.start(self.broker.ini_section(
            self.TOPIC, f"Username=oven\r\nPasswordFile={h.windows_path(pw)}\r\n"), frames=3)
        h.wait_for(lambda: len(self.ddd_values()) >= 3, 90, "three frames in ddd.dat")
        self.check_frames_match_the_log()
        self.assertNotIn("refused", s.monitor_output())


class Installer(unittest.TestCase):
    """The installer, silent in a fresh prefix: the program in the user's
    folder for programs with a Start-menu entry and its first-start
    Mon0.ini, started against h8sim; installing over it and uninstalling it
    while it runs refused; installed again over the operator's Mon0.ini,
    which stays; then uninstalled."""

    def test_install_start_and_uninstall(self):
        work = tempfile.mkdtemp(prefix="h8wine-setup-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(work, ignore_errors=True))
        xvfb = h.Xvfb()
        self.addCleanup(xvfb.stop)
        link = os.path.join(work, "ttyH8sim")
        sim = h.Sim(link, "--period", "300", "--speedup", "20", "--linger", "600000",
                    tx_log=os.path.join(work, "sim-tx.log"), rx_log=os.path.join(work, "sim-rx.log"))
        self.addCleanup(sim.stop)
        prefix = h.WinePrefix(os.path.join(work, "prefix"), xvfb.display, keep=KEEP)
        self.addCleanup(prefix.remove)
        prefix.map_port("COM1", os.path.realpath(link))
        installer = os.environ["H8_WINDOWS_INSTALLER"]

        started = time.monotonic()
        prefix.run([installer, "/S"], timeout=300)
        prefix.wait_server()
        print("installed in %.1f s" % (time.monotonic() - started), file=sys.stderr)
        folder = prefix.user_dir("AppData", "Local", "Programs", "H8 Monitor")
        exe = os.path.join(folder, "h8monitor.exe")
        ini = os.path.join(folder, "Mon0.ini")
        for name in ("h8monitor.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Network.dll",
                     "Qt6Widgets.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll",
                     "libwinpthread-1.dll",
                     "libmosquitto.dll", "libssl-3-x64.dll", "libcrypto-3-x64.dll",
                     os.path.join("platforms", "qwindows.dll"),
                     os.path.join("translations", "qtbase_ja.qm"), "README.txt", "uninstall.exe",
                     "Mon0.ini"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name + " installed")
        self.assertRegex(read_bytes(ini), re.compile(rb"^\[SET\]\r\nDs= 0\r\n", re.M),
                         "the first-start Mon0.ini holds the D gain")
        self.assertTrue(read_bytes(os.path.join(folder, "README.txt")).startswith(b"\xef\xbb\xbf"),
                        "README.txt with a byte-order mark")
        menu = prefix.user_dir("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                               "Programs", "H8 Monitor")
        self.assertTrue(os.path.isfile(os.path.join(menu, "H8 Monitor.lnk")), "Start-menu entry")
        self.assertIn("uninstall.exe", reg_value(prefix, UNINSTALL_KEY, "UninstallString") or "",
                      "listed among the installed programs")
        self.assertIn("h8monitor.exe", reg_value(prefix, UNINSTALL_KEY, "DisplayIcon") or "",
                      "the entry's icon")
        self.assertEqual(reg_value(prefix, UNINSTALL_KEY, "DisplayVersion"), "1.0")
        self.assertTrue(reg_value(prefix, UNINSTALL_KEY, "Publisher"), "the entry's publisher")
        # The size the installer gives is what it installed.
        installed = sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(folder)
                        for f in files)
        estimated = int(reg_value(prefix, UNINSTALL_KEY, "EstimatedSize") or "0", 0) * 1024
        self.assertLess(abs(estimated - installed), installed // 10,
                        "EstimatedSize %d for %d bytes installed" % (estimated, installed))

        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        hold_sim(sim)
        self.addCleanup(release_sim, sim)
        monitor = prefix.popen([exe], cwd="/", stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: monitor.poll() is None and (monitor.kill(), monitor.wait(10)))

        def output():
            out.seek(0)
            return out.read().decode("utf-8", "replace")
        window = wait_for_window(xvfb, monitor, output)
        release_when_settled(sim, xvfb, window)
        ddd = os.path.join(folder, "ddd.dat")

        def lines():
            return read_bytes(ddd).count(b"\r\n")
        h.wait_for(lambda: lines() >= 5, 60, "5 lines in the installed program's ddd.dat")
        logged = read_bytes(ddd)
        sent = b"".join(h.log_line(v1, v2) for _, v1, v2, _ in sim.frames())
        self.assertTrue(sent.startswith(logged.split(b"\r\n")[0] + b"\r\n"),
                        "the first line holds h8sim's first values")
        os.makedirs(SHOTS, exist_ok=True)
        xvfb.save_png(os.path.join(SHOTS, "installed-monitor.png"), window)

        # While it runs, neither the installer nor the uninstaller touches its
        # files: both ask to close it first, and a silent run gives up.
        exe_before = read_bytes(exe)
        again = prefix.run([installer, "/S"], timeout=300, check=False)
        self.assertEqual(again.returncode, 3, "install over the running copy refused")
        uninstaller = os.path.join(folder, "uninstall.exe")
        # The uninstaller runs on as a copy in the temporary folder; its end
        # is that copy's end.
        prefix.run([uninstaller, "/S"], timeout=300)
        h.wait_for(lambda: not prefix.processes("~nsu"), 120, "the uninstaller to end")
        self.assertEqual(read_bytes(exe), exe_before, "h8monitor.exe untouched")
        for name in ("Qt6Core.dll", "uninstall.exe"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name + " still there")
        self.assertIsNotNone(reg_value(prefix, UNINSTALL_KEY, "UninstallString"),
                             "still listed")
        self.assertIsNone(monitor.poll(), "the program still runs")
        h.wait_for(lambda: lines() >= 8, 60, "the program still logging")

        xvfb.request_close(window)
        self.assertEqual(monitor.wait(30), 0, "the installed program ended on the close request")

        # The viewer's files are the installation's too: while it runs,
        # neither touches them, and the entry's silent command says so with
        # its status, at once.
        viewer = prefix.popen([os.path.join(folder, "h8view.exe")], cwd="/",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: viewer.poll() is None and (viewer.kill(), viewer.wait(10)))
        viewer_window = h.wait_for(lambda: viewer_windows(xvfb), 90, "the viewer's window")[0]
        again = prefix.run([installer, "/S"], timeout=300, check=False)
        self.assertEqual(again.returncode, 3, "install over the running viewer refused")
        quiet = quiet_uninstall(prefix, work)
        self.assertEqual(quiet.returncode, 3, "the silent uninstall refused, and says so")
        for name in ("h8view.exe", "Qt6Core.dll", "uninstall.exe"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name + " still there")
        self.assertTrue(os.path.isfile(os.path.join(menu, "H8 Viewer.lnk")), "its entry kept")
        self.assertIsNotNone(reg_value(prefix, UNINSTALL_KEY, "UninstallString"), "still listed")
        xvfb.request_close(viewer_window)
        self.assertEqual(viewer.wait(30), 0, "the viewer ended on the close request")
        operator_ini = read_bytes(ini)
        self.assertIn(b"[COM]", operator_ini, "Mon0.ini beside the installed program")
        self.assertIn(b"Ds= 0", operator_ini, "the D gain kept")

        # Installed again once it is closed: the operator's Mon0.ini stays.
        prefix.run([installer, "/S"], timeout=300)
        prefix.wait_server()
        self.assertEqual(read_bytes(ini), operator_ini, "Mon0.ini not replaced by the installer")

        # The entry's silent command ends when the uninstall has ended.
        quiet = quiet_uninstall(prefix, work)
        self.assertEqual(quiet.returncode, 0, (quiet.stdout + quiet.stderr).decode(
            "utf-8", "replace"))
        self.assertFalse(os.path.exists(exe), "h8monitor.exe removed")
        self.assertFalse(os.path.exists(os.path.join(folder, "h8view.exe")), "h8view.exe removed")
        # uninstall.exe itself goes once the command has ended.
        h.wait_for(lambda: not os.path.exists(uninstaller), 60, "uninstall.exe removed")
        self.assertFalse(os.path.exists(os.path.join(folder, "Qt6Core.dll")), "DLLs removed")
        self.assertFalse(os.path.exists(os.path.join(menu, "H8 Monitor.lnk")),
                         "Start-menu entry removed")
        self.assertNotEqual(prefix.run(["reg", "query", UNINSTALL_KEY], check=False).returncode, 0,
                            "no longer listed among the installed programs")
        # The operator's files are not the program's: they stay.
        self.assertEqual(read_bytes(ini), operator_ini, "Mon0.ini kept")
        self.assertTrue(os.path.isfile(ddd), "ddd.dat kept")


def tool_bar_fields(image, bottom=60):
    """The white fields in the top `bottom` rows of a window, left to right:
    bounding boxes (left, top, right, bottom) of the pure white areas 40 to 400
    pixels wide and 10 to 40 high, a field's text inside its box.  The menu
    bar, as wide as the window, and check boxes are left out; the chosen tab
    may be among them."""
    width, rows = image.width, min(bottom, image.height)
    white = [[image.pixel(x, y) == (255, 255, 255) for x in range(width)] for y in range(rows)]
    seen = [[False] * width for _ in range(rows)]
    fields = []
    for y0 in range(rows):
        for x0 in range(width):
            if not white[y0][x0] or seen[y0][x0]:
                continue
            seen[y0][x0] = True
            todo, box = [(x0, y0)], [x0, y0, x0, y0]
            while todo:
                x, y = todo.pop()
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if 0 <= nx < width and 0 <= ny < rows and white[ny][nx] and not seen[ny][nx]:
                        seen[ny][nx] = True
                        todo.append((nx, ny))
            if 40 <= box[2] - box[0] + 1 <= 400 and 10 <= box[3] - box[1] + 1 <= 40:
                fields.append(tuple(box))
    return sorted(fields)


def ink(image, box):
    """Pixels of text (near black) inside `box`: a spin box's arrows are
    grey, its figures black."""
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1)
               if max(image.pixel(x, y)) < 100)


class InstalledViewer(unittest.TestCase):
    """h8view.exe as the installer leaves it: its Start-menu entry, the step
    table of a record printed by --steps from the console, and its window
    with the record drawn."""

    PLAN = [(200, 150, 20, 0.2), (200, 200, 40, 0.5)]

    def test_installed_viewer_prints_steps_and_draws_a_record(self):
        work = tempfile.mkdtemp(prefix="h8wine-view-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(work, ignore_errors=True))
        xvfb = h.Xvfb(1280, 900)
        self.addCleanup(xvfb.stop)
        prefix = h.WinePrefix(os.path.join(work, "prefix"), xvfb.display, keep=KEEP)
        self.addCleanup(prefix.remove)
        prefix.run([os.environ["H8_WINDOWS_INSTALLER"], "/S"], timeout=300)
        prefix.wait_server()
        folder = prefix.user_dir("AppData", "Local", "Programs", "H8 Monitor")
        exe = os.path.join(folder, "h8view.exe")
        self.assertTrue(os.path.isfile(exe), "h8view.exe installed")
        menu = prefix.user_dir("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                               "Programs", "H8 Monitor")
        self.assertTrue(os.path.isfile(os.path.join(menu, "H8 Viewer.lnk")),
                        "the viewer's Start-menu entry")

        record = os.path.join(work, "記録", "ddd.csv")  # a folder name beyond ASCII
        os.makedirs(os.path.dirname(record))
        viewer_record.write_record(record, self.PLAN)
        with open(os.path.join(os.path.dirname(record), "Mon0.ini"), "w", newline="") as f:
            f.write("[TUNING]\r\nValue1PerDegree=4\r\nErrorPerDegree=10\r\n"
                    "OutputPerValue2=0.00142857142857\r\n")
        with open(record, "rb") as f:
            before = f.read()

        # As typed in a console window: cmd starts the window program.
        steps = prefix.run(["cmd", "/c", h.windows_path(exe), "--steps", h.windows_path(record)],
                           timeout=120)
        table = list(csv.DictReader(io.StringIO(steps.stdout.decode("utf-8"))))
        self.assertEqual(len(table), len(self.PLAN), steps.stdout)
        for row, (_, temperature, p, i) in zip(table, self.PLAN):
            self.assertEqual((float(row["set_temperature"]), float(row["p_gain"]),
                              float(row["i_gain"])), (temperature, p, i), row)
        if os.environ.get("H8VIEW"):
            # The figures as the Linux program has them, to the last digit.
            native = subprocess.run([os.environ["H8VIEW"], "--steps", record],
                                    capture_output=True, check=True, timeout=60).stdout
            self.assertEqual(steps.stdout, native)
        help_text = prefix.run(["cmd", "/c", h.windows_path(exe), "--help"]).stdout
        self.assertIn(b"--steps", help_text)

        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        viewer = prefix.popen([exe, h.windows_path(record)], cwd="/", stdout=out,
                              stderr=subprocess.STDOUT)
        self.addCleanup(lambda: viewer.poll() is None and (viewer.kill(), viewer.wait(10)))

        def output():
            out.seek(0)
            return out.read().decode("utf-8", "replace")

        def drawn():
            if viewer.poll() is not None:
                raise h.Failure("h8view.exe ended (status %s): %s" % (viewer.returncode, output()))
            found = xvfb.windows("H8\u3000Viewer - ddd.csv")
            if not found:
                return None
            image = xvfb.screenshot(found[0])
            red = sum(1 for y in range(0, image.height, 2) for x in range(0, image.width, 2)
                      if image.pixel(x, y) == (220, 0, 0))
            return found[0] if red > 50 else None
        window = h.wait_for(drawn, 90, "the record drawn in the viewer's window", 0.5)
        os.makedirs(SHOTS, exist_ok=True)
        xvfb.save_png(os.path.join(SHOTS, "installed-viewer.png"), window)
        # The tool bar's last two fields are the value range's 下限 and 上限:
        # their figures are to be seen, not only set.
        image = xvfb.screenshot(window)
        fields = tool_bar_fields(image)
        self.assertGreaterEqual(len(fields), 2, "the range boxes among %s" % fields)
        for name, box in zip(("下限", "上限"), fields[-2:]):
            self.assertGreater(ink(image, box), 20, "%s's figures seen in %s" % (name, box))
        self.assertNotIn("h8view:", output())
        xvfb.request_close(window)
        self.assertEqual(viewer.wait(30), 0, "the viewer ended on the close request")
        with open(record, "rb") as f:
            self.assertEqual(f.read(), before, "the record untouched")


def viewer_windows(xvfb):
    """The viewer's top-levels: captioned "H8　Viewer", with the record's name."""
    return [int(w) for w in xvfb.xdotool("search", "--onlyvisible", "--name", "H8\u3000Viewer")]


class ViewerOnASmallScreen(unittest.TestCase):
    """The viewer's window on a 1366x768 screen: all of it on the screen,
    its status bar too."""

    def test_window_fits_the_screen(self):
        folder = unpacked_zip(self)
        xvfb = h.Xvfb(1366, 768)
        self.addCleanup(xvfb.stop)
        prefix = h.WinePrefix(os.path.join(os.path.dirname(folder), "prefix"), xvfb.display,
                              keep=KEEP)
        self.addCleanup(prefix.remove)
        record = os.path.join(folder, "ddd.csv")
        viewer_record.write_record(record, InstalledViewer.PLAN)
        viewer = prefix.popen([os.path.join(folder, "h8view.exe")], cwd="/",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: viewer.poll() is None and (viewer.kill(), viewer.wait(10)))
        window = h.wait_for(lambda: viewer_windows(xvfb), 90, "the viewer's window")[0]
        wait_painted(xvfb, window)
        os.makedirs(SHOTS, exist_ok=True)
        xvfb.save_png(os.path.join(SHOTS, "viewer-1366x768.png"))
        x, y, width, height = xvfb.geometry(window)
        self.assertGreaterEqual(x, 0)
        self.assertGreaterEqual(y, 0)
        self.assertLessEqual(x + width, 1366, "the window %dx%d at %d,%d" % (width, height, x, y))
        self.assertLessEqual(y + height, 768, "the window %dx%d at %d,%d" % (width, height, x, y))
        xvfb.request_close(window)
        self.assertEqual(viewer.wait(30), 0)


def lock_folder(path):
    """`path` made a folder nobody can write into: not even root, which the
    test may run as (the immutable attribute), or None where that fails."""
    os.makedirs(path)
    os.chmod(path, 0o555)
    probe = os.path.join(path, "probe")
    try:
        open(probe, "w").close()
    except OSError:
        return lambda: os.chmod(path, 0o755)
    os.remove(probe)
    if subprocess.run(["chattr", "+i", path], capture_output=True).returncode != 0:
        os.chmod(path, 0o755)
        return None
    return lambda: (subprocess.run(["chattr", "-i", path]), os.chmod(path, 0o755))


class InstallerFolder(unittest.TestCase):
    """A folder the user cannot write is refused before anything is copied
    (a silent install ends with status 4); the Japanese folder page is shot
    to see its buttons whole."""

    def test_unwritable_folder_refused(self):
        work = tempfile.mkdtemp(prefix="h8wine-folder-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(work, ignore_errors=True))
        locked = os.path.join(work, "locked")
        unlock = lock_folder(locked)
        if unlock is None:
            self.skipTest("no folder can be made unwritable here")
        self.addCleanup(unlock)
        prefix = h.WinePrefix(os.path.join(work, "prefix"), keep=KEEP)
        self.addCleanup(prefix.remove)
        # /D takes no quotes, and Wine quotes an argument with a blank.
        target = os.path.join(locked, "H8Monitor")
        out = prefix.run([os.environ["H8_WINDOWS_INSTALLER"], "/S", "/D=" + h.windows_path(target)],
                         timeout=300, check=False)
        self.assertEqual(out.returncode, 4, "refused: " + (out.stdout + out.stderr).decode(
            "utf-8", "replace"))
        self.assertEqual(os.listdir(locked), [], "nothing written")
        self.assertIsNone(reg_value(prefix, UNINSTALL_KEY, "UninstallString"), "not listed")

    def test_japanese_folder_page(self):
        xvfb = h.Xvfb()
        self.addCleanup(xvfb.stop)
        work = tempfile.mkdtemp(prefix="h8wine-page-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(work, ignore_errors=True))
        prefix = h.WinePrefix(os.path.join(work, "prefix"), xvfb.display, keep=KEEP)
        self.addCleanup(prefix.remove)
        setup = prefix.popen([os.environ["H8_WINDOWS_INSTALLER"]],
                             env={"LC_ALL": "ja_JP.UTF-8", "LANG": "ja_JP.UTF-8"},
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: setup.poll() is None and (setup.kill(), setup.wait(10)))
        def page_shown():
            if setup.poll() is not None:
                raise h.Failure("the installer ended (status %s)" % setup.returncode)
            # Wine names it for xdotool's search, not yet for a look at
            # the root's children alone.
            return [int(w) for w in xvfb.xdotool("search", "--onlyvisible", "--name", ".")
                    if " ".join(xvfb.xdotool("getwindowname", w)) == "H8 Monitor セットアップ"]
        try:
            page = h.wait_for(page_shown, 60, "the installer's Japanese page")[0]
        except h.Failure:
            names = [" ".join(xvfb.xdotool("getwindowname", w))
                     for w in xvfb.xdotool("search", "--onlyvisible", "--name", ".")]
            raise h.Failure("no Japanese page; windows: %r" % names)
        wait_painted(xvfb, page)
        os.makedirs(SHOTS, exist_ok=True)
        xvfb.save_png(os.path.join(SHOTS, "installer-folder-page-ja.png"), page)


if __name__ == "__main__":
    h.skip_if_missing()
    unittest.main()
