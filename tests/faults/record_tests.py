#!/usr/bin/env python3
"""The timestamped record ddd.csv beside ddd.dat, and the port that comes
back by itself, against the real monitor and h8sim under a private Xvfb.

RecordTest: every frame and every 設定 sent is a row, ddd.dat stays as it
was, Csv=0 switches the record off, and a fault of ddd.csv alone shows no box
and is told on stderr only.
ReconnectTest: h8sim hangs up and removes its link, as a USB adapter's node
goes, and a new one comes up under the same name: the monitor reopens it by
itself, without a box and without blocking the window, every frame before
and after is in both files, and the loss and the return are rows and stderr
lines; nothing is reopened while the settings dialog is up.
Exit status 77 (skipped) when the X tools are missing."""

import csv
import datetime
import io
import os
import shutil
import sys
import time
import unittest

import h8harness as harness

MonitorCase = harness.faults.MonitorCase
PERIOD_MS = harness.faults.FAULT_PERIOD_MS
SET_BUTTON = harness.layout.SET_BUTTON
SET_VALUES = harness.faults.SET_VALUES
values_of = harness.folder.values_of

HEADER = ["time", "seconds", "event", "value1", "value2", "set_temperature", "p_gain", "i_gain",
          "d_gain", "detail"]


def csv_path(folder):
    return folder.file("ddd.csv")


def read_csv_bytes(folder):
    try:
        with open(csv_path(folder), "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError):
        return b""


def csv_rows(folder):
    """The header and the rows of ddd.csv, read as a spreadsheet would."""
    text = read_csv_bytes(folder).decode("utf-8")  # strict: must be UTF-8
    rows = list(csv.reader(io.StringIO(text, newline="")))
    return rows[0] if rows else None, [dict(zip(HEADER, r)) for r in rows[1:]]


def frame_values(rows):
    return [(int(r["value1"]), int(r["value2"])) for r in rows if r["event"] == "frame"]


class RecordCase(MonitorCase):
    def wait_csv_frames(self, folder, n, timeout_s=None):
        timeout_s = timeout_s or 5 + n * PERIOD_MS / 1000 * 2
        harness.waiting.wait_for(lambda: read_csv_bytes(folder).count(b",frame,") >= n, timeout_s,
                                 "%d frame rows in ddd.csv" % n)

    def stop_sim(self, sim, folder, frames_before=0, csv_too=True):
        """Ends h8sim and waits until the monitor has taken every frame it
        sent (after `frames_before` of an earlier line): in ddd.dat and, when
        the record takes rows, in ddd.csv."""
        sim.stop()
        n = frames_before + sim.frames_sent()
        self.wait_lines(folder, n)
        if csv_too:
            self.wait_csv_frames(folder, n)


class RecordTest(RecordCase):
    def test_every_frame_and_every_set_is_a_row(self):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        mon = self.monitor(folder)
        window = self.main_window(mon)
        self.wait_lines(folder, 4)
        self.xvfb.click_client(window, *SET_BUTTON)
        self.wait_lines(folder, 8)
        self.stop_sim(sim, folder)
        self.assertEqual(mon.terminate(), 0)

        # ddd.dat exactly as without the record.
        self.assert_log_matches(folder, sim)
        header, rows = csv_rows(folder)
        self.assertEqual(header, HEADER)
        self.assertTrue(read_csv_bytes(folder).endswith(b"\r\n"))
        self.assertEqual(read_csv_bytes(folder).count(b"\n"),
                         read_csv_bytes(folder).count(b"\r\n"),
                         "every row ends with CR LF")
        self.assertEqual(rows[0]["event"], "start")
        self.assertIn(self.link, rows[0]["detail"])
        self.assertEqual(frame_values(rows), sim.sent_values(), "a row per frame, in order")
        sets = [r for r in rows if r["event"] == "set"]
        self.assertEqual(len(sets), 1, "one row for the one 設定")
        self.assertEqual([float(sets[0][k]) for k in HEADER[5:9]], [200, 0.008, 0.00001, 0])

        # Times: local, with milliseconds and the offset in force; seconds
        # count from the start and both go forward together.
        times, seconds = [], []
        for r in rows:
            self.assertRegex(r["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
            t = datetime.datetime.fromisoformat(r["time"])
            self.assertEqual(t.utcoffset(), t.astimezone().utcoffset())
            times.append(t)
            seconds.append(float(r["seconds"]))
        self.assertLess(seconds[0], 1.0)
        self.assertEqual(seconds, sorted(seconds))
        self.assertEqual(times, sorted(times))
        frames = [(t, s) for t, s, r in zip(times, seconds, rows) if r["event"] == "frame"]
        span_by_clock = (frames[-1][0] - frames[0][0]).total_seconds()
        span_by_seconds = frames[-1][1] - frames[0][1]
        self.assertAlmostEqual(span_by_clock, span_by_seconds, delta=0.2)
        expected_span = (len(frames) - 1) * PERIOD_MS / 1000
        self.assertAlmostEqual(span_by_seconds, expected_span, delta=0.5 + expected_span * 0.2)
        self.assertNotIn("ddd.csv", mon.output())

    def test_csv_0_switches_the_record_off(self):
        sim = self.sim("--linger", "3000")
        folder = self.folder(extra=SET_VALUES + "[LOG]\r\nCsv=0\r\n")
        mon = self.monitor(folder)
        self.main_window(mon)
        self.wait_lines(folder, 3)
        self.assertEqual(mon.terminate(), 0)
        self.assertFalse(os.path.exists(csv_path(folder)), "no ddd.csv with Csv=0")
        self.assertEqual(values_of(folder.log_lines()),
                         sim.sent_values()[:len(folder.log_lines())])

    def test_a_fault_of_the_record_alone_shows_no_box(self):
        # A directory in its place: every open fails, also for root.
        self.check_a_fault_of_the_record_alone(os.mkdir, shutil.rmtree)

    def test_a_fifo_in_place_of_the_record_is_a_fault_of_the_record(self):
        # Nobody reads it: a plain open() would hold the window for good.
        self.check_a_fault_of_the_record_alone(os.mkfifo, os.remove, "(not a regular file)")

    def check_a_fault_of_the_record_alone(self, block, unblock, why=""):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        block(csv_path(folder))
        mon = self.monitor(folder)
        self.main_window(mon)
        self.wait_lines(folder, 4)
        self.assertEqual(len(self.xvfb.windows()), 1, "no box for ddd.csv")
        self.assertEqual(mon.output().count("ddd.csv: cannot be written " + why), 1,
                         mon.output())

        unblock(csv_path(folder))
        self.wait_csv_frames(folder, 6)
        self.assertEqual(len(self.xvfb.windows()), 1, "no box for ddd.csv")
        self.stop_sim(sim, folder)
        self.assertEqual(mon.terminate(), 0)

        self.assert_log_matches(folder, sim)
        header, rows = csv_rows(folder)
        self.assertEqual(header, HEADER, "the header first, also after the fault")
        self.assertEqual(rows[0]["event"], "start", "the rows held during the fault come first")
        self.assertEqual(frame_values(rows), sim.sent_values(), "no row lost")
        err = mon.output()
        self.assertEqual(err.count("ddd.csv: cannot be written"), 1, err)
        self.assertEqual(err.count("ddd.csv: written again"), 1, err)


    def test_rows_the_record_never_took_are_rescued_on_the_way_out(self):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        os.mkdir(csv_path(folder))  # for good
        mon = self.monitor(folder)
        self.main_window(mon)
        self.wait_lines(folder, 4)
        self.stop_sim(sim, folder, csv_too=False)  # ddd.csv is a folder
        self.assertEqual(mon.terminate(), 0)
        self.assert_log_matches(folder, sim)
        rescued = [n for n in os.listdir(folder.path) if n.startswith("ddd-rescued-")]
        self.assertEqual(len(rescued), 1, os.listdir(folder.path))
        self.assertTrue(rescued[0].endswith(".csv"))
        self.assertIn(rescued[0], mon.output())
        with open(folder.file(rescued[0]), "rb") as f:
            rows = list(csv.reader(io.StringIO(f.read().decode("utf-8"), newline="")))
        self.assertEqual(rows[0], HEADER)
        rows = [dict(zip(HEADER, r)) for r in rows[1:]]
        self.assertEqual(rows[0]["event"], "start")
        self.assertEqual(frame_values(rows), sim.sent_values(), "every row, in order")

# ｷｬﾝｾﾙ of the settings dialog (2760, 2670 twips, 765 x 330): its middle.
_CANCEL_LEFT, _CANCEL_TOP, _CANCEL_WIDTH, _CANCEL_HEIGHT = harness.layout.DIALOG_CONTROLS["Cancel"]
DIALOG_CANCEL = ((_CANCEL_LEFT + _CANCEL_WIDTH // 2) // harness.layout.TWIPS_PER_PIXEL,
                 (_CANCEL_TOP + _CANCEL_HEIGHT // 2) // harness.layout.TWIPS_PER_PIXEL)
DIALOG_CAPTION = "RS232の設定"
# The stderr lines of a loss and a return, each naming the port.
LOST_LINE = ": the port went away ("
BACK_LINE = ": the port is back"


class ReconnectTest(RecordCase):
    HANG_UP_AFTER = 5

    def first_sim(self):
        # --hangup-delay 300: the monitor has taken the last frame before the
        # line goes; the link is removed with the hang-up.
        return self.sim("--hangup-after", str(self.HANG_UP_AFTER), "--hangup-delay", "300")

    def second_sim(self):
        s = harness.sim.Sim(self.link, "--period", str(PERIOD_MS),
                            tx_log=os.path.join(self.work, "tx2.log"),
                            rx_log=os.path.join(self.work, "rx2.log"))
        self.procs.append(s)
        return s

    def wait_gone(self, sim, mon):
        self.assertEqual(sim.wait(30), 0)
        self.assertFalse(os.path.lexists(self.link), "h8sim removed its link")
        harness.waiting.wait_for(lambda: LOST_LINE in mon.output(), 10, "the loss on stderr")

    def rows_of(self, folder, event):
        return [r for r in csv_rows(folder)[1] if r["event"] == event]

    def test_removed_port_comes_back_by_itself(self):
        sim1 = self.first_sim()
        folder = self.folder()
        mon = self.monitor(folder)
        window = self.main_window(mon)
        # The event loop's answer time through the loss, the attempts and the return.
        probe = harness.display.EventLoopProbe(self.xvfb.display, int(window)).start()
        self.wait_gone(sim1, mon)
        # Away for a few attempts: no box, the window still answers.
        time.sleep(2.5)
        self.assertTrue(mon.running())
        self.assertEqual(self.xvfb.windows(), [window], "no box while the port is away")
        self.assertEqual(self.xvfb.title(window), harness.layout.TITLE, "the caption as it was")

        # 設定 while away asks Abort/Retry/Ignore as before, at once.
        clicked = time.monotonic()
        self.xvfb.click_client(window, *SET_BUTTON)
        harness.waiting.wait_for(lambda: len(self.xvfb.windows()) == 2, 5, "the transmit prompt")
        self.assertLess(time.monotonic() - clicked, 3, "the window answers while the port is away")
        box = [w for w in self.xvfb.windows() if w != window][0]

        # The port comes back while the prompt is up; Retry then reaches it.
        sim2 = self.second_sim()
        harness.waiting.wait_for(lambda: self.rows_of(folder, "port_back"), 10,
                                 "the port_back row")
        self.xvfb.key(box, "alt+r")
        harness.waiting.wait_for(lambda: len(self.xvfb.windows()) == 1, 10, "the prompt closed")
        harness.waiting.wait_for(lambda: "RX " in sim2.rx_text(), 10,
                                 "the parameter frame on the new line")
        self.wait_csv_frames(folder, self.HANG_UP_AFTER + 5)
        # The modal prompt runs its own loop, which answers the pings as well.
        longest = probe.stop()
        self.assertLess(longest, 1.0, "the window never waits on the port (longest stall %.3f s)"
                        % longest)
        self.stop_sim(sim2, folder, frames_before=sim1.frames_sent())
        harness.waiting.wait_for(lambda: len(self.rows_of(folder, "port_lost")) == 2, 10,
                                 "the second h8sim's end as a loss")
        self.assertEqual(mon.terminate(), 0)

        sent = sim1.sent_values() + sim2.sent_values()
        self.assertEqual(len(sim1.sent_values()), self.HANG_UP_AFTER)
        self.assertEqual(values_of(folder.log_lines()), sent, "ddd.dat: every frame, both lines")
        header, rows = csv_rows(folder)
        self.assertEqual(frame_values(rows), sent, "ddd.csv: every frame, both lines")
        events = [r["event"] for r in rows if r["event"] != "frame"]
        # The second h8sim's end, before the way out, is a loss as well.
        self.assertEqual(events, ["start", "port_lost", "port_back", "set", "port_lost"])
        order = [r["event"] for r in rows]
        lost, back = order.index("port_lost"), order.index("port_back")
        self.assertEqual(order[lost - self.HANG_UP_AFTER:lost], ["frame"] * self.HANG_UP_AFTER)
        self.assertIn(self.link, rows[lost]["detail"])
        self.assertIn(self.link, rows[back]["detail"])
        self.assertGreater(float(rows[back]["seconds"]), float(rows[lost]["seconds"]) + 2)
        err = mon.output()
        self.assertEqual(err.count(LOST_LINE), 2, err)
        self.assertEqual(err.count(BACK_LINE), 1, err)

    def test_nothing_is_reopened_while_the_dialog_is_up(self):
        sim1 = self.first_sim()
        folder = self.folder()
        mon = self.monitor(folder)
        window = self.main_window(mon)
        self.wait_gone(sim1, mon)

        self.xvfb.key(window, "alt+s")
        self.xvfb.key(window, "c")
        dialog = harness.waiting.wait_for(lambda: self.xvfb.windows(DIALOG_CAPTION), 10,
                                          "the settings dialog")[0]
        sim2 = self.second_sim()
        time.sleep(3)
        self.assertEqual(self.rows_of(folder, "port_back"), [], "no reopen behind the dialog")
        self.assertEqual(sim2.frames_sent(), 0, "the new line was not opened")

        x, y, _, _ = self.xvfb.geometry(dialog)
        self.xvfb.xdotool("mousemove", "--sync", str(x + DIALOG_CANCEL[0]),
                          str(y + DIALOG_CANCEL[1]), "click", "1")
        harness.waiting.wait_for(lambda: not self.xvfb.windows(DIALOG_CAPTION), 10,
                                 "the dialog closed")
        harness.waiting.wait_for(lambda: self.rows_of(folder, "port_back"), 10,
                                 "the reopen once the dialog is gone")
        self.wait_csv_frames(folder, self.HANG_UP_AFTER + 3)
        self.assertEqual(self.xvfb.windows(), [window])
        self.assertEqual(mon.terminate(), 0)



class DialogRecordTest(RecordCase):
    """The settings dialog "RS232の設定" up while h8sim sends: every frame
    goes on being shown and written to ddd.dat and ddd.csv behind it; only
    its 設定 closes and reopens the line, and ddd.csv marks that with a
    port_closed and a port_opened row."""

    def open_dialog(self, window):
        self.xvfb.key(window, "alt+s")
        self.xvfb.key(window, "c")
        return harness.waiting.wait_for(lambda: self.xvfb.windows(DIALOG_CAPTION), 10,
                                        "the settings dialog")[0]

    def test_frames_go_on_while_the_dialog_is_up(self):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        mon = self.monitor(folder)
        window = self.main_window(mon)
        self.wait_lines(folder, 2)
        dialog = self.open_dialog(window)
        before = len(folder.log_lines())
        # Frames keep their own lines while the dialog is up.
        self.wait_lines(folder, before + 8)
        self.assertEqual(self.xvfb.windows(DIALOG_CAPTION), [dialog], "the dialog is still up")
        self.wait_csv_frames(folder, before + 8)
        x, y, _, _ = self.xvfb.geometry(dialog)
        self.xvfb.xdotool("mousemove", "--sync", str(x + DIALOG_CANCEL[0]),
                          str(y + DIALOG_CANCEL[1]), "click", "1")
        harness.waiting.wait_for(lambda: not self.xvfb.windows(DIALOG_CAPTION), 10,
                                 "the dialog closed")
        self.wait_lines(folder, before + 10)
        self.stop_sim(sim, folder)
        self.assertEqual(mon.terminate(), 0)

        self.assert_log_matches(folder, sim)
        header, rows = csv_rows(folder)
        self.assertEqual(frame_values(rows), sim.sent_values(), "ddd.csv: every frame, in order")
        events = [r["event"] for r in rows if r["event"] != "frame"]
        # h8sim's end, before the way out, is a loss.
        self.assertEqual(events, ["start", "port_lost"], "ｷｬﾝｾﾙ never touched the line")

    def test_set_in_the_dialog_is_the_only_interruption_and_is_marked(self):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        mon = self.monitor(folder)
        window = self.main_window(mon)
        self.wait_lines(folder, 2)
        dialog = self.open_dialog(window)
        before = len(folder.log_lines())
        self.wait_lines(folder, before + 4)
        # 設定 is the dialog's default button: the line closes and opens again.
        self.xvfb.key(dialog, "Return")
        harness.waiting.wait_for(lambda: not self.xvfb.windows(DIALOG_CAPTION), 10,
                                 "the dialog closed")
        harness.waiting.wait_for(lambda: b",port_opened," in read_csv_bytes(folder), 10,
                                 "the port_opened row")
        after = len(folder.log_lines())
        self.wait_lines(folder, after + 4)
        self.assertEqual(self.xvfb.windows(), [window], "no box")
        # The frame at the close may be gone: h8sim's end, a row, says the
        # monitor has read everything before it.
        sim.stop()
        harness.waiting.wait_for(lambda: b",port_lost," in read_csv_bytes(folder), 10,
                                 "the port_lost row of h8sim's end")
        self.assertEqual(mon.terminate(), 0)

        header, rows = csv_rows(folder)
        order = [r["event"] for r in rows]
        self.assertEqual([e for e in order if e != "frame"],
                         ["start", "port_closed", "port_opened", "port_lost"], order)
        closed, opened = order.index("port_closed"), order.index("port_opened")
        self.assertGreaterEqual(closed - 1, before + 4, "frames behind the dialog are rows")
        self.assertIn(self.link, rows[closed]["detail"])
        self.assertIn(self.link, rows[opened]["detail"])
        self.assertLessEqual(float(rows[closed]["seconds"]), float(rows[opened]["seconds"]))
        # Whatever came in the moment the line was closed may be gone; every
        # frame the monitor read is in both files alike, in the order sent.
        logged = values_of(folder.log_lines())
        self.assertEqual(frame_values(rows), logged)
        sent = sim.sent_values()
        self.assertGreaterEqual(len(logged), len(sent) - 1, "at most the frame at the close lost")
        it = iter(sent)
        self.assertTrue(all(v in it for v in logged), "logged frames in the order sent")


class ShortSetTest(RecordCase):
    """With XON/XOFF on, the controller holds the line with XOFF: 設定 runs
    out of time before the frame is out.  The operator is asked as for a
    failed transmission, h8monitor.log has the line, and ddd.csv a
    set_short row."""

    def test_a_set_cut_short_is_told(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, slave)
        self.addCleanup(os.close, master)
        folder = self.folder(link=os.ttyname(slave), extra=SET_VALUES + "[COM]\r\nXFLOW=1\r\n")
        mon = self.monitor(folder)
        window = self.main_window(mon)
        os.write(master, bytes([0x13]))  # XOFF
        os.write(master, bytes([0, 0x01, 0x90, 0x02, 0xBC]))
        harness.waiting.wait_for(lambda: read_csv_bytes(folder).count(b",frame,") >= 1, 10,
                                 "the frame after the XOFF")
        self.xvfb.click_client(window, *SET_BUTTON)
        box = harness.waiting.wait_for(lambda: [w for w in self.xvfb.windows() if w != window], 20,
                                       "the box about the 設定 cut short")[0]
        log = folder.file("h8monitor.log")
        said = harness.waiting.wait_for(
            lambda: "設定" in harness.faults.read_bytes(log).decode("utf-8") if os.path.exists(log)
            else False, 10, "the line in h8monitor.log")
        self.assertTrue(said)
        self.assertIn("0 of its 16 bytes", harness.faults.read_bytes(log).decode("utf-8"))
        self.assertIn("設定", mon.output())
        self.assertEqual(len(self.rows_of(folder, "set_short")), 1)
        self.assertEqual(self.rows_of(folder, "set"), [])
        # 無視 as for a failed transmission: nothing more goes out.
        self.xvfb.key(box, "alt+i")
        harness.waiting.wait_for(lambda: self.xvfb.windows() == [window], 10, "the box closed")
        self.assertTrue(mon.running())
        self.assertEqual(mon.terminate(), 0)

    def rows_of(self, folder, event):
        return [r for r in csv_rows(folder)[1] if r["event"] == event]

if __name__ == "__main__":
    harness.display.skip_if_missing()
    sys.exit(harness.testmain.run_tests())
