#!/usr/bin/env python3
"""The real h8view under a private Xvfb, checked from outside: it opens a
record, follows it while it grows, zooms with the wheel, lays two steps over
each other, draws a record headless into a PNG, and meets bad input (not a
record, garbled rows, unknown columns, an empty file, a file replaced while
followed, 1 GB files) with a clear message on stderr and in its window, no
crash, and the file untouched.  Exit status 77 (skipped) when the X tools
are missing.

H8VIEW names the program (CTest sets it); H8_VIEWER_PICTURES, when set, a
folder that keeps the screenshots."""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import h8harness as h
from h8harness import viewer_record as rec

TITLE = "H8\u3000Viewer"
TUNING = "[TUNING]\r\nValue1PerDegree=4\r\nErrorPerDegree=10\r\nOutputPerValue2=0.00142857142857\r\n"
# Three attempts of 200 s each: 1600 frames.
PLAN = [(200, 150, 20, 0.2), (200, 200, 40, 0.5), (200, 150, 10, 0.1)]
NOTICE_COLOUR = (0xff, 0xf3, 0xc4)


def exe():
    return os.environ.get("H8VIEW") or shutil.which("h8view") or "h8view"


def fingerprint(path):
    """The bytes and times of a file, to see that nobody wrote it."""
    st = os.stat(path)
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest(), st.st_size, st.st_mtime_ns


def count_colour(image, colour, box=None, step=2):
    x0, y0, x1, y1 = box or (0, 0, image.width, image.height)
    n = 0
    for y in range(y0, min(y1, image.height), step):
        for x in range(x0, min(x1, image.width), step):
            if image.pixel(x, y) == colour:
                n += 1
    return n


class ViewerCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.display.skip_if_missing()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="h8view-")
        self.record = os.path.join(self.work, "ddd.csv")
        with open(os.path.join(self.work, "Mon0.ini"), "w", newline="") as f:
            f.write(TUNING)
        self.x = h.display.Xvfb(1280, 900)
        self.proc = None
        self.err_path = os.path.join(self.work, "stderr.txt")

    def tearDown(self):
        if self.proc is not None:
            h.waiting.stop_process(self.proc)
            if self.proc.returncode not in (0, -15, None):
                print(self.stderr())
        self.x.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, path):
        env = dict(self.x.env, QT_QPA_PLATFORM="xcb")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([exe(), path], env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.err)
        self.err.close()
        name = os.path.basename(path)

        def window():
            self.assertIsNone(self.proc.poll(), "h8view ended:\n" + self.stderr())
            found = self.x.windows(TITLE + " - " + name) or self.x.windows(TITLE)
            return found[-1] if found else None

        self.window = h.waiting.wait_for(window, 30, "the viewer's window")
        # The first paint after the window maps.
        h.waiting.wait_for(lambda: self.picture().width > 600, 10, "a picture of the window")
        return self.window

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def said(self, text, timeout_s=10):
        return h.waiting.wait_for(lambda: text in self.stderr(), timeout_s,
                                  repr(text) + " on stderr")

    def picture(self, keep=None):
        img = self.x.screenshot(self.window)
        folder = os.environ.get("H8_VIEWER_PICTURES")
        if keep and folder:
            self.x.save_png(os.path.join(folder, keep), self.window)
        return img

    def alive(self):
        # Still answering: a picture changes nothing, the process is there.
        self.assertIsNone(self.proc.poll(), "h8view ended:\n" + self.stderr())
        self.picture()

    def chart_point(self, fx, fy):
        """Screen coordinates at a share of the chart (the window's middle area)."""
        wx, wy, ww, wh = self.x.geometry(self.window)
        return wx + int(ww * fx), wy + int(wh * fy)


class OpenFollowZoomOverlay(ViewerCase):
    def test_open_follow_zoom_and_overlay_two_steps(self):
        lines = list(rec.oven_rows(PLAN))
        half = len(lines) // 2
        with open(self.record, "w", newline="") as f:
            f.write(rec.HEADER + "".join(lines[:half]))
        self.start(self.record)
        self.leave()
        first = self.picture("viewer-half.png")
        self.assertEqual(count_colour(first, NOTICE_COLOUR), 0, self.stderr())
        self.assertGreater(count_colour(first, (220, 0, 0)), 50, "value 1 drawn")

        # The monitor appends the rest, a line at first only half written.
        rest = "".join(lines[half:])
        cut = rest.index("\r\n", 1000) - 5
        with open(self.record, "a", newline="") as f:
            f.write(rest[:cut])
        grown = h.waiting.wait_for(lambda: self.changed_from(first), 10, "the chart to grow")
        with open(self.record, "a", newline="") as f:
            f.write(rest[cut:])
        h.waiting.wait_for(lambda: self.changed_from(grown), 10, "the chart to grow again")
        whole = self.settled_picture("viewer-followed.png")
        self.assertNotIn("h8view:", self.stderr())

        # Three notches of the wheel over the chart zoom its time; Home shows all again.
        self.x.xdotool("mousemove", "--window", str(self.window), "600", "350")
        for _ in range(3):
            self.x.xdotool("click", "4")
        self.leave()
        zoomed = h.waiting.wait_for(lambda: self.changed_from(whole), 10, "the zoom")
        self.keep(zoomed, "viewer-zoomed.png")
        self.x.key(self.window, "Home")
        self.leave()
        h.waiting.wait_for(lambda: self.picture().rgb == whole.rgb, 10, "all of it again")

        # The steps tab: the first and the third step chosen, laid over each other.
        self.click(*self.STEPS_TAB)
        h.waiting.wait_for(lambda: self.changed_from(whole), 10, "the steps tab")
        self.click(*self.STEP_ROW[0])
        self.click(*self.STEP_ROW[2], ctrl=True)
        self.leave()

        def overlaid():
            img = self.picture()
            box = (0, img.height // 3, img.width * 3 // 4, img.height)
            return (count_colour(img, (220, 0, 0), box) > 100 and
                    count_colour(img, (0, 0, 220), box) > 100) and img
        self.keep(h.waiting.wait_for(overlaid, 10, "two steps overlaid"), "viewer-overlay.png")
        self.alive()

    # Where the window's controls are at its first size (1200 x 760).
    STEPS_TAB = (90, 67)
    STEP_ROW = [(120, 112), (120, 142), (120, 172)]

    def click(self, x, y, ctrl=False):
        self.x.xdotool("mousemove", "--window", str(self.window), str(x), str(y))
        if ctrl:
            self.x.xdotool("keydown", "ctrl", "click", "1", "keyup", "ctrl")
        else:
            self.x.xdotool("click", "1")

    def leave(self):
        self.x.xdotool("mousemove", "1270", "890")

    def changed_from(self, before):
        img = self.picture()
        return img if img.rgb != before.rgb else None

    def settled_picture(self, keep):
        """A picture that stays the same over two looks a follow round apart."""
        def same():
            a = self.picture()
            time.sleep(0.3)
            b = self.picture()
            return b if a.rgb == b.rgb else None
        img = h.waiting.wait_for(same, 10, "a still picture")
        return self.keep(img, keep)

    def keep(self, img, name):
        folder = os.environ.get("H8_VIEWER_PICTURES")
        if folder:
            self.x.save_png(os.path.join(folder, name), self.window)
        return img


class HeadlessPicture(unittest.TestCase):
    def test_export_png_draws_the_whole_record(self):
        work = tempfile.mkdtemp(prefix="h8view-png-")
        try:
            path = os.path.join(work, "ddd.csv")
            rec.write_record(path, PLAN)
            with open(os.path.join(work, "Mon0.ini"), "w", newline="") as f:
                f.write(TUNING)
            before = fingerprint(path)
            out = os.path.join(os.environ.get("H8_VIEWER_PICTURES") or work, "viewer-export.png")
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
            r = subprocess.run([exe(), "--export-png", out, path, "--width", "1000"], env=env,
                               capture_output=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(int.from_bytes(head[16:20], "big"), 1000)
            self.assertEqual(int.from_bytes(head[20:24], "big"), 500)
            self.assertEqual(fingerprint(path), before)
            # A file that is no record: said, no picture.
            bad = os.path.join(work, "bad.csv")
            with open(bad, "wb") as f:
                f.write(b"\x00\x01 not a record\n")
            r = subprocess.run([exe(), "--export-png", out + ".bad.png", bad], env=env,
                               capture_output=True, timeout=60)
            self.assertEqual(r.returncode, 1)
            self.assertIn("ではありません", r.stderr.decode("utf-8"))
            self.assertFalse(os.path.exists(out + ".bad.png"))
        finally:
            shutil.rmtree(work, ignore_errors=True)


class BadInput(ViewerCase):
    """Each: the file as it stands, what h8view says on stderr (and shows in its
    notice bar), and the file exactly as it was."""

    def case(self, data, saying, notice=True, then=None):
        with open(self.record, "wb") as f:
            f.write(data)
        before = fingerprint(self.record)
        self.start(self.record)
        if saying:
            self.said(saying)
        img = h.waiting.wait_for(
            lambda: (count_colour(self.picture(), NOTICE_COLOUR) > 0) == notice and self.picture(),
            10, "the notice bar " + ("shown" if notice else "hidden"))
        self.alive()
        self.assertEqual(fingerprint(self.record), before, "the record untouched")
        return img

    def test_not_a_record(self):
        self.case(b"%PDF-1.4\n\x00\x01\x02binary\n" * 100, "ではありません")

    def test_garbled_and_truncated_rows(self):
        lines = list(rec.oven_rows(PLAN[:1]))
        lines[10] = "2026-12-22T08:00:02.500+09:00,2.500,frame,12x,3\r\n"
        lines[20] = "\u6e29\u5ea6,,,\r\n"
        lines[30] = lines[30][:25] + "\r\n"
        img = self.case((rec.HEADER + "".join(lines)).encode(), "読めない行が 3 行")
        self.assertGreater(count_colour(img, (220, 0, 0)), 50, "the good rows drawn")

    def test_unknown_columns_are_passed_over(self):
        header = rec.HEADER.replace("value2,", "value2,humidity,")
        body = []
        for line in rec.oven_rows(PLAN[:1]):
            f = line.split(",")
            body.append(",".join(f[:5] + ["42"] + f[5:]))
        img = self.case((header + "".join(body)).encode(), None, notice=False)
        self.assertGreater(count_colour(img, (220, 0, 0)), 50, "value 1 drawn")
        self.assertNotIn("h8view:", self.stderr())

    def test_empty_file_is_waited_for(self):
        self.case(b"", "空です")
        rec.write_record(self.record + ".new", PLAN[:1])
        with open(self.record + ".new", "rb") as src, open(self.record, "ab") as dst:
            dst.write(src.read())

        def drawn():
            img = self.picture()
            return count_colour(img, (220, 0, 0)) > 50 and img
        h.waiting.wait_for(drawn, 10, "the rows written into the empty file")

    def test_replaced_while_followed(self):
        rec.write_record(self.record, PLAN[:1])
        self.start(self.record)
        other = os.path.join(self.work, "other.csv")
        rec.write_record(other, PLAN[1:2])
        os.replace(other, self.record)
        before = fingerprint(self.record)
        self.said("置き換えられました")
        h.waiting.wait_for(lambda: count_colour(self.picture(), NOTICE_COLOUR) > 0, 10,
                           "the notice")
        self.alive()
        self.assertEqual(fingerprint(self.record), before)

    def test_a_gigabyte_of_nothing(self):
        with open(self.record, "wb") as f:
            f.truncate(1 << 30)
        before = fingerprint(self.record)
        self.start(self.record)
        self.said("ではありません")
        self.alive()
        self.assertEqual(fingerprint(self.record), before)

    def test_a_header_then_a_gigabyte_of_nothing(self):
        with open(self.record, "wb") as f:
            f.write(rec.HEADER.encode())
            f.truncate(1 << 30)
        before = fingerprint(self.record)
        self.start(self.record)
        self.said("行の終わりがありません", timeout_s=60)
        self.alive()
        self.assertEqual(fingerprint(self.record), before)


if __name__ == "__main__":
    sys.exit(h.testmain.run_tests())
