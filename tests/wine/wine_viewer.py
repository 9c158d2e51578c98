"""The installed viewer: --steps from the console, its window drawing a
record, and the window fitted to a small screen."""

import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

import h8harness as h
from h8harness import viewer_record
from wine_common import KEEP, SHOTS, unpacked_zip, viewer_windows, wait_painted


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
        xvfb = h.display.Xvfb(1280, 900)
        self.addCleanup(xvfb.stop)
        prefix = h.wine.WinePrefix(os.path.join(work, "prefix"), xvfb.display, keep=KEEP)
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
        steps = prefix.run(["cmd", "/c", h.wine.windows_path(exe), "--steps",
                            h.wine.windows_path(record)],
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
        help_text = prefix.run(["cmd", "/c", h.wine.windows_path(exe), "--help"]).stdout
        self.assertIn(b"--steps", help_text)

        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        viewer = prefix.popen([exe, h.wine.windows_path(record)], cwd="/", stdout=out,
                              stderr=subprocess.STDOUT)
        self.addCleanup(lambda: viewer.poll() is None and (viewer.kill(), viewer.wait(10)))

        def output():
            out.seek(0)
            return out.read().decode("utf-8", "replace")

        def drawn():
            if viewer.poll() is not None:
                raise h.waiting.Failure("h8view.exe ended (status %s): %s"
                                        % (viewer.returncode, output()))
            found = xvfb.windows("H8\u3000Viewer - ddd.csv")
            if not found:
                return None
            image = xvfb.screenshot(found[0])
            red = sum(1 for y in range(0, image.height, 2) for x in range(0, image.width, 2)
                      if image.pixel(x, y) == (220, 0, 0))
            return found[0] if red > 50 else None
        window = h.waiting.wait_for(drawn, 90, "the record drawn in the viewer's window", 0.5)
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


class ViewerOnASmallScreen(unittest.TestCase):
    """The viewer's window on a 1366x768 screen: all of it on the screen,
    its status bar too."""

    def test_window_fits_the_screen(self):
        folder = unpacked_zip(self)
        xvfb = h.display.Xvfb(1366, 768)
        self.addCleanup(xvfb.stop)
        prefix = h.wine.WinePrefix(os.path.join(os.path.dirname(folder), "prefix"), xvfb.display,
                                   keep=KEEP)
        self.addCleanup(prefix.remove)
        record = os.path.join(folder, "ddd.csv")
        viewer_record.write_record(record, InstalledViewer.PLAN)
        viewer = prefix.popen([os.path.join(folder, "h8view.exe")], cwd="/",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: viewer.poll() is None and (viewer.kill(), viewer.wait(10)))
        window = h.waiting.wait_for(lambda: viewer_windows(xvfb), 90, "the viewer's window")[0]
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
