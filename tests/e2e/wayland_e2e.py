#!/usr/bin/env python3
"""The monitor in a Wayland session, under a headless weston with Qt's
Wayland plugin installed: with an X server beside it (as XWayland is on a
desktop) the monitor takes X11 unless the user chose a platform, and places
itself at the stored position; on Wayland alone, or when the user asks for
it, the position stored at the way out is the one that was loaded, since a
Wayland client can neither place itself nor learn where it is.

Exit status 77 (skipped) when weston, Qt's Wayland plugin or the X tools
are missing.  H8MONITOR and H8SIM name the programs."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import h8harness as h

STORED = "[FORM]\r\nPIDLeft=3000\r\nPIDTop=2000\r\n"
PERIOD_MS = 300


class WaylandSession(unittest.TestCase):
    def setUp(self):
        self.weston = h.compositor.Weston()
        self.xvfb = h.display.Xvfb()
        self.work = tempfile.mkdtemp(prefix="h8wle2e-")
        self.sim = h.sim.Sim(os.path.join(self.work, "tty"), "--period", str(PERIOD_MS))
        self.folder = h.folder.AppFolder(self.sim.link, root=os.path.join(self.work, "app"),
                                         extra_ini=STORED)
        self.mon = None
        self.out = open(os.path.join(self.work, "monitor.out"), "wb")

    def tearDown(self):
        if self.mon:
            h.waiting.stop_process(self.mon, signal.SIGKILL)
        self.out.close()
        self.sim.stop()
        self.xvfb.close()
        self.weston.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, x11=True, platform=None):
        """The monitor as a Wayland desktop starts it."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
        env.update(XDG_RUNTIME_DIR=self.weston.runtime, WAYLAND_DISPLAY=self.weston.socket,
                   XDG_SESSION_TYPE="wayland", LC_ALL="C.UTF-8")
        if x11:
            env["DISPLAY"] = self.xvfb.display
        if platform:
            env["QT_QPA_PLATFORM"] = platform
        self.mon = subprocess.Popen([self.folder.exe], cwd="/", env=env, stdout=self.out,
                                    stderr=subprocess.STDOUT)

    def output(self):
        self.out.flush()
        with open(os.path.join(self.work, "monitor.out"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def running_with_frames(self):
        """Started, port open, frames logged: the window has been shown."""
        def look():
            if self.mon.poll() is not None:
                raise h.waiting.Failure("h8monitor ended (%s): %s"
                                        % (self.mon.returncode, self.output()))
            return len(self.folder.log_lines()) >= 2
        h.waiting.wait_for(look, 30, "frames in ddd.dat")

    def platform_plugin(self):
        with open(f"/proc/{self.mon.pid}/maps") as f:
            maps = f.read()
        return [p for p in ("libqxcb.so", "libqwayland-generic.so") if p in maps]

    def stored_position(self):
        text = self.folder.ini_text()
        keys = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return int(keys["PIDLeft"]), int(keys["PIDTop"])

    def end_by_signal(self):
        self.mon.send_signal(signal.SIGTERM)
        self.assertEqual(self.mon.wait(15), 0, self.output())

    def test_x11_is_taken_when_there_is_one(self):
        self.start(x11=True)
        self.running_with_frames()
        self.assertEqual(self.platform_plugin(), ["libqxcb.so"])
        windows = self.xvfb.windows()
        self.assertEqual(len(windows), 1, "the main window is an X11 window")
        x, y, _, _ = self.xvfb.geometry(windows[0])
        self.assertEqual((x, y), (200, 133), "placed at 3000, 2000 twips")
        self.xvfb.request_close(windows[0])
        self.assertEqual(self.mon.wait(15), 0, self.output())
        # The place X11 reports, in whole pixels: 133 px is 1995 twips.
        self.assertEqual(self.stored_position(), (3000, 1995))

    def test_on_wayland_alone_the_loaded_position_stays(self):
        self.start(x11=False)
        self.running_with_frames()
        self.assertEqual(self.xvfb.windows(), [], "no X11 to take")
        self.assertIn("libqwayland-generic.so", self.platform_plugin())
        self.end_by_signal()
        self.assertEqual(self.stored_position(), (3000, 2000), self.folder.ini_text())

    def test_wayland_chosen_by_the_user_is_kept_and_so_is_the_position(self):
        self.start(x11=True, platform="wayland")
        self.running_with_frames()
        self.assertEqual(self.xvfb.windows(), [], "the user's choice holds")
        self.assertIn("libqwayland-generic.so", self.platform_plugin())
        self.end_by_signal()
        self.assertEqual(self.stored_position(), (3000, 2000), self.folder.ini_text())


def main():
    h.display.skip_if_missing("weston",
                              missing=[] if h.compositor.wayland_plugin() else ["qt6-wayland"])
    return h.testmain.run_tests()


if __name__ == "__main__":
    sys.exit(main())
