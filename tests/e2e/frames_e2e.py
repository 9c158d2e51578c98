#!/usr/bin/env python3
"""Frames as an operator sees them, against the real monitor under a private
Xvfb with a pseudo-terminal of the test's own as the controller:

MonitorBoxScrollTest: Text1(9) scrolled by the operator (its scroll bar's
down arrow, Ctrl+End or Down in the box) shows the next frames from their
first line again, as the box looked before the scroll, on the screen.
WayOutTest: a frame whose last byte came less than 170 ms before END, the
close box or SIGTERM is in ddd.dat and ddd.csv when the program has ended.
LateLookTest: the monitor held up (SIGSTOP) between two bursts of one frame
for longer than the quiet time reads the second burst late, and it still
belongs to the frame; a line that is looked at on time still cuts two
bursts 400 ms apart into two frames.

Exit status 77 (skipped) when the X tools are missing.  H8MONITOR names
the program (CTest sets it); H8_KEEP_FOLDERS keeps the work folders and
the pictures taken."""

import array
import csv
import ctypes
import ctypes.util
import fcntl
import io
import os
import shutil
import signal
import sys
import tempfile
import termios
import time
import unittest

import h8harness as h

# Text1(9) in client pixels, from the window's layout table.
BOX_LEFT, BOX_TOP, BOX_WIDTH, BOX_HEIGHT = (
    x // h.layout.TWIPS_PER_PIXEL for x in h.layout.MAIN_CONTROLS["Text1(9)"])
# The scroll bar's down arrow: at the box's right edge, at its bottom.
DOWN_ARROW = (BOX_LEFT + BOX_WIDTH - 8, BOX_TOP + BOX_HEIGHT - 5)
# Left of this, inside the box, the text cursor may blink when the box has
# the focus; the frame's first cell starts there too, but its other cells
# lie further right.
CURSOR_COLUMNS = 8


def frame(first, v1, v2):
    return bytes([first, v1 >> 8, v1 & 0xFF, v2 >> 8, v2 & 0xFF])


def waiting_bytes(fd):
    """Bytes in the input queue of the pseudo-terminal's slave: what the
    monitor, which reads the same slave, has not read yet."""
    n = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, n)
    return n[0]


class FastClick:
    """A press and release of the first button where the pointer stands,
    through XTest on a connection of its own, opened beforehand: on its way
    within a millisecond, where a click by xdotool (a process to start) can
    take a hundred."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise h.waiting.Failure("cannot open display " + display)

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x.XFlush(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def csv_frames(folder):
    try:
        with open(folder.file("ddd.csv"), "rb") as f:
            text = f.read().decode("utf-8")
    except FileNotFoundError:
        return []
    rows = list(csv.reader(io.StringIO(text, newline="")))[1:]
    return [(int(r[3]), int(r[4])) for r in rows if len(r) > 4 and r[2] == "frame"]


class FrameCase(unittest.TestCase):
    """An X server, a work folder and a pseudo-terminal standing for COM1."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="h8frames-")
        if os.environ.get("H8_KEEP_FOLDERS"):
            self.addCleanup(print, "kept", self.work, file=sys.stderr)
        else:
            self.addCleanup(shutil.rmtree, self.work, True)
        self.xvfb = h.display.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.master, self.slave = os.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.slave)
        self.runs = 0

    def start(self):
        self.runs += 1
        folder = h.folder.AppFolder(os.ttyname(self.slave),
                                    root=os.path.join(self.work, "app%d" % self.runs),
                             extra_ini=h.folder.SET_DEFAULTS)
        # The monitor before holds the line exclusively until its last
        # descriptor closes, and ours stays open: lift its claim.
        fcntl.ioctl(self.slave, termios.TIOCNXCL)
        mon = h.monitor.Monitor(folder, self.xvfb.display)
        self.addCleanup(mon.stop)
        window = mon.main_window(self.xvfb)
        # Frames count from here: the line is watched once the window is up.
        return folder, mon, window

    def send(self, data):
        os.write(self.master, data)
        return time.monotonic()

    def wait_lines(self, folder, n, what):
        h.waiting.wait_for(lambda: len(folder.log_lines()) >= n, 10, what)

    def assert_clean_end(self, mon, status):
        self.assertEqual(status, 0, mon.output())
        self.assertNotIn("runtime error", mon.output())
        self.assertNotIn("Sanitizer", mon.output())


class MonitorBoxScrollTest(FrameCase):
    FRAME_A = frame(0x01, 0x04D2, 0x0237)
    FRAME_B = frame(0xA5, 0x5A5A, 0x00FF)

    def box(self, window):
        """The pixels of Text1(9)'s text area, rows of RGB triples, the
        columns where the text cursor blinks left out."""
        shot = self.xvfb.screenshot(window)
        top = shot.height - h.layout.CLIENT_HEIGHT + BOX_TOP
        return tuple(tuple(shot.pixel(x, y)
                           for x in range(BOX_LEFT + CURSOR_COLUMNS, BOX_LEFT + BOX_WIDTH - 20))
                     for y in range(top + 3, top + BOX_HEIGHT - 3))

    @staticmethod
    def ink(pixels):
        return sum(1 for row in pixels for p in row if sum(p) < 300)

    def save(self, window, name):
        path = os.path.join(self.work, name + ".png")
        self.xvfb.save_png(path, window)
        return path

    def shown_steady(self, window):
        """The box once two pictures a little apart agree."""
        last = [None]

        def look():
            now = self.box(window)
            same = now == last[0]
            last[0] = now
            return now if same else None
        return h.waiting.wait_for(look, 10, "the box to settle", 0.1)

    def show_and_wait(self, folder, window, data, want, what):
        n = len(folder.log_lines()) + 1
        self.send(data)
        self.wait_lines(folder, n, "the line of " + what)
        try:
            h.waiting.wait_for(lambda: self.box(window) == want, 5,
                               what + " shown from its first line")
        except h.waiting.Failure:
            raise h.waiting.Failure(
                "%s: the box does not show the frame's first line (%d dark pixels against %d; "
                "see %s)" % (what, self.ink(self.box(window)), self.ink(want),
                             self.save(window, what)))

    def test_a_scrolled_box_shows_the_next_frames_from_their_first_line(self):
        folder, mon, window = self.start()
        # How each frame looks before anything was scrolled.
        looks = {}
        for name, data in (("A", self.FRAME_A), ("B", self.FRAME_B)):
            n = len(folder.log_lines()) + 1
            self.send(data)
            self.wait_lines(folder, n, "frame " + name)
            looks[name] = self.shown_steady(window)
            self.assertGreater(self.ink(looks[name]), 100, "frame %s is shown" % name)
        self.assertNotEqual(looks["A"], looks["B"])
        self.save(window, "before-scrolling")

        ways = (
            ("the scroll bar's down arrow", lambda: self.xvfb.click_client(window, *DOWN_ARROW)),
            ("Ctrl+End in the box", lambda: (
                self.xvfb.click_client(window, BOX_LEFT + 300, BOX_TOP + 10),
                self.xvfb.key(window, "ctrl+End"))),
            ("Down in the box", lambda: (
                self.xvfb.click_client(window, BOX_LEFT + 300, BOX_TOP + 10),
                self.xvfb.key(window, "Down"))),
        )
        for name, scroll in ways:
            with self.subTest(name):
                shown = self.box(window)
                scroll()
                h.waiting.wait_for(lambda: self.box(window) != shown, 5, "the box to scroll")
                self.save(window, "scrolled by " + name)
                # The first frame after the scroll goes into the document;
                # the one after it is painted over while the box is left alone.
                self.show_and_wait(folder, window, self.FRAME_A, looks["A"],
                                   "frame A after " + name)
                self.show_and_wait(folder, window, self.FRAME_B, looks["B"],
                                   "frame B after " + name)
                self.save(window, "after " + name)
        self.xvfb.request_close(window)
        self.assert_clean_end(mon, mon.wait())


class WayOutTest(FrameCase):
    """Each way out right after a frame's last byte."""

    def test_a_frame_on_the_line_is_finished_before_the_program_ends(self):
        clicks = FastClick(self.xvfb.display)
        self.addCleanup(clicks.close)
        ways = (
            ("END", lambda window, mon: clicks.click()),
            ("the close box", lambda window, mon: self.xvfb.request_close(window)),
            ("SIGTERM", lambda window, mon: mon.proc.send_signal(signal.SIGTERM)),
        )
        for k, (name, way_out) in enumerate(ways):
            with self.subTest(name):
                folder, mon, window = self.start()
                data = frame(0x10 + k, 1000 + k, 2000 + k)
                if name == "END":
                    # The pointer waits on END, so the click follows the byte at once.
                    ox, oy = self.xvfb.client_origin(window)
                    self.xvfb.xdotool("mousemove", "--sync", str(ox + h.layout.END_BUTTON[0]),
                                      str(oy + h.layout.END_BUTTON[1]))
                sent = self.send(data)
                way_out(window, mon)
                late_ms = (time.monotonic() - sent) * 1000
                self.assert_clean_end(mon, mon.wait())
                self.assertLess(late_ms, 170, "the way out came within the quiet time")
                self.assertEqual(folder.log_bytes(), h.folder.log_line(1000 + k, 2000 + k),
                                 "the frame is in ddd.dat")
                self.assertEqual(csv_frames(folder), [(1000 + k, 2000 + k)],
                                 "the frame is in ddd.csv")


class LateLookTest(FrameCase):
    """Two bursts of three bytes: one frame of six, or two of three that are
    too short to be shown or logged."""

    HOLD_S = 0.4  # the monitor held up between the bursts, past the quiet time

    FIRST = bytes([0x21, 0x12, 0x34])
    SECOND = bytes([0x56, 0x78, 0x9A])

    def read_by_monitor(self):
        h.waiting.wait_for(lambda: waiting_bytes(self.slave) == 0, 5, "the monitor to read", 0.001)
        return time.monotonic()

    def marker(self, folder, mon, k):
        """A frame of its own after a quiet line, so that what came before is
        done; returns the lines before it."""
        n = len(folder.log_lines())
        read_at = self.read_by_monitor()
        # The frame before, if any, ends at the monitor's first look 170 ms
        # after its last byte (a coarse timer may be 5 % late): once that is
        # past and no thread of the monitor runs, the look has been made.
        h.waiting.wait_for(
            lambda: time.monotonic() - read_at >= 0.2 and h.monitor.proc_idle(mon.pid), 10,
            "the monitor's look after the quiet time", 0.001)
        self.send(frame(0x7E, k, k))
        self.wait_lines(folder, n + 1, "the marker frame")
        lines = folder.log_lines()
        self.assertEqual(lines[-1], h.folder.log_line(k, k))
        return lines[:-1]

    def test_bytes_read_late_belong_to_the_frame(self):
        folder, mon, window = self.start()
        joined = h.folder.log_line(0x1234, 0x5678)

        # On time: 400 ms between the bursts, the monitor running.
        before = len(folder.log_lines())
        self.send(self.FIRST)
        self.read_by_monitor()
        time.sleep(self.HOLD_S)
        self.send(self.SECOND)
        self.assertEqual(self.marker(folder, mon, 1)[before:], [], "two frames of three bytes")

        # Late: the first burst read, the monitor stopped at once, the second
        # burst sent while it stands, then it goes on 400 ms later.
        for attempt in range(5):
            before = len(folder.log_lines())
            sent = self.send(self.FIRST)
            self.read_by_monitor()
            os.kill(mon.pid, signal.SIGSTOP)
            stopped_ms = (time.monotonic() - sent) * 1000
            try:
                self.send(self.SECOND)
                time.sleep(self.HOLD_S)
            finally:
                os.kill(mon.pid, signal.SIGCONT)
            if stopped_ms < 100:
                break
            # Too slow to stop it inside the quiet time: the frame may have
            # ended on time; clear the line and try again.
            self.marker(folder, mon, 2)
        else:
            self.skipTest("the monitor could not be stopped within 100 ms of a burst")
        try:
            self.wait_lines(folder, before + 1, "the frame of both bursts")
        except h.waiting.Failure:
            raise h.waiting.Failure(
                "the bursts were cut into two frames (stopped %.0f ms after the first): %r"
                % (stopped_ms, folder.log_lines()[before:]))
        self.assertEqual(self.marker(folder, mon, 3)[before:], [joined], "one frame of six bytes")
        self.xvfb.request_close(window)
        self.assert_clean_end(mon, mon.wait())


if __name__ == "__main__":
    h.display.skip_if_missing()
    sys.exit(h.testmain.run_tests())
