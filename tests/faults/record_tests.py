#!/usr/bin/env python3
"""The timestamped record ddd.csv beside ddd.dat, against the real monitor
and h8sim under a private Xvfb: every frame and every 設定 sent is a row,
ddd.dat stays as it was, Csv=0 switches the record off, and a fault of
ddd.csv alone shows no box and is told on stderr only.
Exit status 77 (skipped) when the X tools are missing."""

import csv
import datetime
import io
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import h8harness as harness  # noqa: E402
from monitor_faults import MonitorCase, PERIOD_MS, SET_BUTTON, SET_VALUES, values_of  # noqa: E402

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
        harness.wait_for(lambda: read_csv_bytes(folder).count(b",frame,") >= n, timeout_s,
                         "%d frame rows in ddd.csv" % n)


class RecordTest(RecordCase):
    def test_every_frame_and_every_set_is_a_row(self):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        mon = self.monitor(folder)
        window = self.main_window(mon)
        self.wait_lines(folder, 4)
        self.xvfb.click_client(window, *SET_BUTTON)
        self.wait_lines(folder, 8)
        sim.stop()
        time.sleep(0.5)
        self.assertEqual(mon.terminate(), 0)

        # ddd.dat exactly as without the record.
        self.assert_log_matches(folder, sim)
        header, rows = csv_rows(folder)
        self.assertEqual(header, HEADER)
        self.assertTrue(read_csv_bytes(folder).endswith(b"\r\n"))
        self.assertEqual(read_csv_bytes(folder).count(b"\n"), read_csv_bytes(folder).count(b"\r\n"),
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
        self.assertEqual(values_of(folder.log_lines()), sim.sent_values()[:len(folder.log_lines())])

    def test_a_fault_of_the_record_alone_shows_no_box(self):
        sim = self.sim("--linger", "5000")
        folder = self.folder()
        # A directory in its place: every open fails, also for root.
        os.mkdir(csv_path(folder))
        mon = self.monitor(folder)
        self.main_window(mon)
        self.wait_lines(folder, 4)
        self.assertEqual(len(self.xvfb.windows()), 1, "no box for ddd.csv")
        self.assertEqual(mon.output().count("ddd.csv: cannot be written"), 1,
                         mon.output())

        shutil.rmtree(csv_path(folder))
        self.wait_csv_frames(folder, 6)
        self.assertEqual(len(self.xvfb.windows()), 1, "no box for ddd.csv")
        sim.stop()
        time.sleep(0.5)
        self.assertEqual(mon.terminate(), 0)

        self.assert_log_matches(folder, sim)
        header, rows = csv_rows(folder)
        self.assertEqual(header, HEADER, "the header first, also after the fault")
        self.assertEqual(rows[0]["event"], "start", "the rows held during the fault come first")
        self.assertEqual(frame_values(rows), sim.sent_values(), "no row lost")
        err = mon.output()
        self.assertEqual(err.count("ddd.csv: cannot be written"), 1, err)
        self.assertEqual(err.count("ddd.csv: written again"), 1, err)


if __name__ == "__main__":
    if harness.missing_tools():
        print("skipped: missing X tools (./scripts/install-deps installs them)")
        sys.exit(77)
    unittest.main()
