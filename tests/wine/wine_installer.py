"""The per-user installer in a fresh prefix: install, start, talk to h8sim,
uninstall; and its folder page when the default folder cannot be written."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import h8harness as h
from wine_common import (KEEP, SHOTS, UNINSTALL_KEY, hold_sim, read_bytes, reg_value, release_sim,
                         release_when_settled, viewer_windows, wait_for_window, wait_painted)


def quiet_uninstall(prefix, work):
    """The uninstall entry's QuietUninstallString run as a deployment tool
    runs it: the command line as it stands, its status the answer."""
    command = reg_value(prefix, UNINSTALL_KEY, "QuietUninstallString")
    if not command:
        raise h.waiting.Failure("no QuietUninstallString")
    batch = os.path.join(work, "quiet-uninstall.cmd")
    with open(batch, "w", newline="") as f:
        f.write("@%s\r\n@exit /b %%ERRORLEVEL%%\r\n" % command)
    return prefix.run(["cmd", "/c", h.wine.windows_path(batch)], timeout=300, check=False)


class Installer(unittest.TestCase):
    """The installer, silent in a fresh prefix: the program in the user's
    folder for programs with a Start-menu entry and its first-start
    Mon0.ini, started against h8sim; installing over it and uninstalling it
    while it runs refused; installed again over the operator's Mon0.ini,
    which stays; then uninstalled."""

    def test_install_start_and_uninstall(self):
        work = tempfile.mkdtemp(prefix="h8wine-setup-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(work, ignore_errors=True))
        xvfb = h.display.Xvfb()
        self.addCleanup(xvfb.stop)
        link = os.path.join(work, "ttyH8sim")
        sim = h.sim.Sim(link, "--period", "300", "--speedup", "20", "--linger", "600000",
                        tx_log=os.path.join(work, "sim-tx.log"),
                        rx_log=os.path.join(work, "sim-rx.log"))
        self.addCleanup(sim.stop)
        prefix = h.wine.WinePrefix(os.path.join(work, "prefix"), xvfb.display, keep=KEEP)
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
                     "Qt6Widgets.dll",
                     "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll",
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
        h.waiting.wait_for(lambda: lines() >= 5, 60, "5 lines in the installed program's ddd.dat")
        logged = read_bytes(ddd)
        sent = b"".join(h.folder.log_line(v1, v2) for _, v1, v2, _ in sim.frames())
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
        h.waiting.wait_for(lambda: not prefix.processes("~nsu"), 120, "the uninstaller to end")
        self.assertEqual(read_bytes(exe), exe_before, "h8monitor.exe untouched")
        for name in ("Qt6Core.dll", "uninstall.exe"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name + " still there")
        self.assertIsNotNone(reg_value(prefix, UNINSTALL_KEY, "UninstallString"),
                             "still listed")
        self.assertIsNone(monitor.poll(), "the program still runs")
        h.waiting.wait_for(lambda: lines() >= 8, 60, "the program still logging")

        xvfb.request_close(window)
        self.assertEqual(monitor.wait(30), 0, "the installed program ended on the close request")

        # The viewer's files are the installation's too: while it runs,
        # neither touches them, and the entry's silent command says so with
        # its status, at once.
        viewer = prefix.popen([os.path.join(folder, "h8view.exe")], cwd="/",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: viewer.poll() is None and (viewer.kill(), viewer.wait(10)))
        viewer_window = h.waiting.wait_for(lambda: viewer_windows(xvfb), 90,
                                           "the viewer's window")[0]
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
        h.waiting.wait_for(lambda: not os.path.exists(uninstaller), 60, "uninstall.exe removed")
        self.assertFalse(os.path.exists(os.path.join(folder, "Qt6Core.dll")), "DLLs removed")
        self.assertFalse(os.path.exists(os.path.join(menu, "H8 Monitor.lnk")),
                         "Start-menu entry removed")
        self.assertNotEqual(prefix.run(["reg", "query", UNINSTALL_KEY], check=False).returncode, 0,
                            "no longer listed among the installed programs")
        # The operator's files are not the program's: they stay.
        self.assertEqual(read_bytes(ini), operator_ini, "Mon0.ini kept")
        self.assertTrue(os.path.isfile(ddd), "ddd.dat kept")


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
        prefix = h.wine.WinePrefix(os.path.join(work, "prefix"), keep=KEEP)
        self.addCleanup(prefix.remove)
        # /D takes no quotes, and Wine quotes an argument with a blank.
        target = os.path.join(locked, "H8Monitor")
        out = prefix.run([os.environ["H8_WINDOWS_INSTALLER"], "/S",
                          "/D=" + h.wine.windows_path(target)],
                         timeout=300, check=False)
        self.assertEqual(out.returncode, 4, "refused: " + (out.stdout + out.stderr).decode(
            "utf-8", "replace"))
        self.assertEqual(os.listdir(locked), [], "nothing written")
        self.assertIsNone(reg_value(prefix, UNINSTALL_KEY, "UninstallString"), "not listed")

    def test_japanese_folder_page(self):
        xvfb = h.display.Xvfb()
        self.addCleanup(xvfb.stop)
        work = tempfile.mkdtemp(prefix="h8wine-page-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(work, ignore_errors=True))
        prefix = h.wine.WinePrefix(os.path.join(work, "prefix"), xvfb.display, keep=KEEP)
        self.addCleanup(prefix.remove)
        setup = prefix.popen([os.environ["H8_WINDOWS_INSTALLER"]],
                             env={"LC_ALL": "ja_JP.UTF-8", "LANG": "ja_JP.UTF-8"},
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: setup.poll() is None and (setup.kill(), setup.wait(10)))
        def page_shown():
            if setup.poll() is not None:
                raise h.waiting.Failure("the installer ended (status %s)" % setup.returncode)
            # Wine names it for xdotool's search, not yet for a look at
            # the root's children alone.
            return [int(w) for w in xvfb.xdotool("search", "--onlyvisible", "--name", ".")
                    if " ".join(xvfb.xdotool("getwindowname", w)) == "H8 Monitor セットアップ"]
        try:
            page = h.waiting.wait_for(page_shown, 60, "the installer's Japanese page")[0]
        except h.waiting.Failure:
            names = [" ".join(xvfb.xdotool("getwindowname", w))
                     for w in xvfb.xdotool("search", "--onlyvisible", "--name", ".")]
            raise h.waiting.Failure("no Japanese page; windows: %r" % names)
        wait_painted(xvfb, page)
        os.makedirs(SHOTS, exist_ok=True)
        xvfb.save_png(os.path.join(SHOTS, "installer-folder-page-ja.png"), page)
