"""What the zip holds (the executables' resources, the DLLs) and the first
start of the program from it."""

import os
import re
import subprocess
import unittest
import zipfile

import h8harness as h
from wine_common import WineSession, unpacked_zip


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
        xvfb = h.display.Xvfb()
        self.addCleanup(xvfb.stop)
        s = WineSession(xvfb, sim_args=["--period", "300", "--speedup", "20", "--linger",
                                        "600000"], ini_extra=None)
        self.addCleanup(s.stop)
        self.assertFalse(os.path.exists(os.path.join(s.folder, "Mon0.ini")))
        s.start_monitor()
        s.find_window()
        self.assertRegex(s.file_bytes("Mon0.ini"), re.compile(rb"^\[SET\]\r\nDs= 0\r\n", re.M),
                         "the first-start Mon0.ini holds the D gain")
        h.waiting.wait_for(lambda: s.ddd_bytes().count(b"\r\n") >= 2, 30, "2 lines in ddd.dat")
        s.request_close()
        self.assertEqual(s.wait_monitor_end(), 0)
        ini = s.ini_text()
        self.assertIn("[COM]", ini, "the way out wrote the line settings")
        self.assertRegex(ini, re.compile(r"^Ds= ?0\r$", re.M), "the D gain kept")
