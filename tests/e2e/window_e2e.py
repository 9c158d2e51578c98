#!/usr/bin/env python3
"""The real monitor under a private Xvfb, on a pseudo-terminal of the test's
own, at the edges an operator or a damaged Mon0.ini can bring it to: a
stored window position at the ends of the 32-bit range, the notice about
ddd.dat beside the other message boxes, and the settings dialog confirmed
over stored line settings that no list shows.  Exit status 77 (skipped)
when the X tools are missing.

H8MONITOR names the program (CTest sets it).  Built with the sanitizers,
the monitor halts at the first undefined behaviour, and the cases see it
as a failed end."""

import fcntl
import os
import re
import shutil
import struct
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import h8harness as h  # noqa: E402

DIALOG_TITLE = "RS232の設定"


def single(x):
    """`x` rounded to single precision, as the monitor holds a position."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def number_text(x):
    """A single-precision number as Mon0.ini holds it (the leading blank of
    a non-negative number is dropped by the writer)."""
    return "%.7G" % x


def stored_position(stored):
    """What the way out writes for a position read from Mon0.ini: the window
    is placed at the nearest pixel (15 twips each, a half to even) and that
    pixel's twips are written back in single precision."""
    pixels = round(single(float(stored)) / h.TWIPS_PER_PIXEL)
    return number_text(single(float(pixels * h.TWIPS_PER_PIXEL)))


def ini_value(text, key):
    m = re.search(r"^%s=(.*?)\r?$" % re.escape(key), text, re.M | re.I)
    return m[1] if m else None


class WindowCase(unittest.TestCase):
    """An X server, a work folder and a pseudo-terminal standing for COM1."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="h8window-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.xvfb = h.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.master, self.slave = os.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.slave)
        self.runs = 0

    def start(self, extra_ini="", prepare=None):
        self.runs += 1
        folder = h.AppFolder(os.ttyname(self.slave),
                             root=os.path.join(self.work, "app%d" % self.runs),
                             extra_ini=extra_ini)
        if prepare:
            prepare(folder)
        # The monitor before holds the line exclusively until its last
        # descriptor closes, and ours stays open: lift its claim.
        fcntl.ioctl(self.slave, termios.TIOCNXCL)
        mon = h.Monitor(folder, self.xvfb.display)
        self.addCleanup(mon.stop)
        return folder, mon

    def assert_clean_end(self, mon, status):
        self.assertEqual(status, 0, mon.output())
        self.assertNotIn("runtime error", mon.output())
        self.assertNotIn("Sanitizer", mon.output())


class PositionTest(WindowCase):
    """A position near the ends of the 32-bit range (a hand-edited or
    damaged file) is applied as read, and the way out writes back the
    position the window has, not a wrapped one."""

    CASES = (
        # (name, PIDLeft, PIDTop)
        ("top of the range", "2147483647", "2147483000"),
        ("bottom of the range", "-2147483648", "-2147483633"),
        ("one end each", "-2147483648", "2147483647"),
        ("ordinary", "3000", "1500"),
    )

    def test_position_comes_back_as_it_went(self):
        for name, left, top in self.CASES:
            with self.subTest(name):
                folder, mon = self.start("[FORM]\r\nPIDLeft=%s\r\nPIDTop=%s\r\n" % (left, top))
                window = mon.main_window(self.xvfb)
                self.xvfb.request_close(window)
                self.assert_clean_end(mon, mon.wait())
                ini = folder.ini_text()
                self.assertEqual(ini_value(ini, "PIDLeft"), stored_position(left), ini)
                self.assertEqual(ini_value(ini, "PIDTop"), stored_position(top), ini)


class NoticeBoxTest(WindowCase):
    """The notice that ddd.dat cannot be written, shown without stopping the
    monitor, looks like the modal warning boxes: the same caption, the same
    icon and the same plain OK button."""

    def box_of(self, mon, others=()):
        def look():
            if not mon.running():
                raise h.Failure("h8monitor ended: " + mon.output())
            return [w for w in self.xvfb.windows() if w not in others]
        box = h.wait_for(look, 20, "a message box")[0]
        time.sleep(0.3)  # drawn
        return box, self.xvfb.screenshot(box)

    def region(self, image, left, top, width, height):
        return [image.pixel(left + x, top + y) for y in range(height) for x in range(width)]

    def test_data_log_notice_looks_like_the_modal_warning(self):
        # A modal warning of the same kind: the port cannot be configured
        # at start-up (no line has parity 7).
        _, first = self.start("[COM]\r\nPARITY=7\r\n")
        modal_box, modal = self.box_of(first)
        self.assertEqual(self.xvfb.title(modal_box), h.TITLE)
        first.stop()

        # ddd.dat is a folder: no frame can be appended, the operator is told.
        _, mon = self.start(prepare=lambda folder: os.makedirs(folder.log_path))
        window = mon.main_window(self.xvfb)
        os.write(self.master, bytes([1, 0x01, 0x90, 0x02, 0xBC]))
        notice_box, notice = self.box_of(mon, others=(window,))
        self.assertEqual(self.xvfb.title(notice_box), h.TITLE)
        self.assertTrue(mon.running())

        # The warning icon stands at the top left, the OK button at the
        # bottom right of both boxes.
        icon = (0, 0, 50, 60)
        self.assertEqual(self.region(notice, *icon), self.region(modal, *icon),
                         "the same warning icon")
        yellow = [p for p in self.region(notice, *icon)
                  if p[0] > 200 and p[1] > 180 and p[2] < 80]
        self.assertGreater(len(yellow), 100, "the warning icon is there")
        self.assertEqual(notice.height, modal.height)
        button_n = self.region(notice, notice.width - 100, notice.height - 40, 100, 40)
        button_m = self.region(modal, modal.width - 100, modal.height - 40, 100, 40)
        differing = sum(1 for a, b in zip(button_n, button_m) if a != b)
        self.assertEqual(differing, 0, "the same plain OK button")

        # OK dismisses it, and the monitor goes on.
        self.xvfb.key(notice_box, "Return")
        h.wait_for(lambda: notice_box not in self.xvfb.windows(), 10, "the notice to close")
        self.assertTrue(mon.running())
        self.xvfb.request_close(window)
        self.assert_clean_end(mon, mon.wait())


class SettingsDialogTest(WindowCase):
    """Line settings stored outside every list (a hand-edited file) show
    those lists with nothing selected; 設定 with nothing touched keeps them:
    the line is reopened at the speed it had, and the way out stores what
    was loaded."""

    STORED = (("COMPORT", "0"), ("BAUDRATE", "10"), ("DATASIZE", "1"), ("STOPBIT", "2"),
              ("PARITY", "3"), ("XFLOW", "5"), ("RxCRLF", "0"), ("TxCRLF", "0"))

    def line_speed(self):
        return termios.tcgetattr(self.slave)[5]

    def test_set_with_nothing_touched_keeps_the_stored_settings(self):
        # BAUDRATE 10 keeps the speed the line has: 19200 here, which no
        # other stored value stands for.
        attrs = termios.tcgetattr(self.slave)
        attrs[4] = attrs[5] = termios.B19200
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        com = "".join("%s=%s\r\n" % kv for kv in self.STORED)
        folder, mon = self.start("[COM]\r\n" + com)
        window = mon.main_window(self.xvfb)
        self.assertEqual(self.line_speed(), termios.B19200)

        # 設定(S), 通信条件設定(C), then Enter: 設定 is the dialog's default button.
        self.xvfb.key(window, "alt+s")
        time.sleep(0.3)
        self.xvfb.xdotool("key", "c")
        dialog = h.wait_for(lambda: self.xvfb.windows(DIALOG_TITLE), 10, "the settings dialog")[0]
        self.xvfb.key(dialog, "Return")
        h.wait_for(lambda: not self.xvfb.windows(DIALOG_TITLE), 10, "the dialog to close")
        self.assertEqual(self.xvfb.windows(), [window], "no message box")

        # The line is open again, at its speed.
        os.write(self.master, bytes([7, 0x01, 0x90, 0x02, 0xBC]))
        h.wait_for(lambda: folder.log_bytes(), 10, "the frame in ddd.dat")
        self.assertEqual(folder.log_bytes(), h.log_line(0x190, 0x2BC))
        self.assertEqual(self.line_speed(), termios.B19200)

        self.xvfb.request_close(window)
        self.assert_clean_end(mon, mon.wait())
        ini = folder.ini_text()
        for key, value in self.STORED:
            self.assertEqual(ini_value(ini, key), value, ini)


if __name__ == "__main__":
    h.skip_if_missing()
    unittest.main()
