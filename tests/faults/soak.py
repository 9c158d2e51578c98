#!/usr/bin/env python3
"""Soak run: many frames from h8sim into the real monitor.

Checks that ddd.dat gains exactly one whole line per frame sent, in order and
with the values sent, that the resident memory stays flat, and (for runs of
more than one chart sweep) that the traces start over at the chart's left
edge.  Prints one summary line of figures; exit status 0 when every check
held.

  soak.py --frames 250 --period 300          # the short run (ctest: h8_soak_short)
  soak.py --frames 3660 --period 200         # past one chart sweep (ctest: h8_soak_sweep)
  soak.py --frames 100000 --period 300       # the long run (hours):
                                             # H8_SOAK_FRAMES=100000 ./scripts/test
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

import h8harness as harness

SWEEP = 3601         # points in one sweep of the chart
P1_LEFT = 48         # the drawing area's left edge in the window, pixels
RED, BLUE = b"\xff\x00\x00", b"\x00\x00\xff"


def trace_columns(xvfb, window):
    """The x columns (window pixels) holding pure red and pure blue pixels."""
    width, height, rgb = xvfb.screenshot(window)
    red, blue = set(), set()
    for y in range(height):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            px = row[3 * x:3 * x + 3]
            if px == RED:
                red.add(x)
            elif px == BLUE:
                blue.add(x)
    return red, blue


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--period", type=int, default=280, help="ms between frames")
    ap.add_argument("--rss-tolerance", type=float, default=0.05)
    args = ap.parse_args()

    failures = []
    work = tempfile.mkdtemp(prefix="h8soak-")
    link = os.path.join(work, "tty")
    xvfb = harness.display.Xvfb()
    sim = harness.sim.Sim(link, "--period", str(args.period), "--frames", str(args.frames),
                          "--linger", "3000")
    folder = harness.folder.AppFolder(link)
    mon = harness.monitor.Monitor(folder, xvfb.display)
    started = time.monotonic()
    # Memory is compared against the level after the first 1,000 frames, or
    # after the first tenth of a shorter run.
    baseline_at = min(1000, max(1, args.frames // 10))
    baseline_kb = None
    wrap_seen = None
    window = None
    try:
        try:
            window = mon.main_window(xvfb, 15)
        except harness.waiting.Failure as e:
            failures.append(str(e))
        # One more sweep than fits, then a few frames: the traces must have
        # started over near the left edge and the old sweep must be gone.
        wrap_check_at = SWEEP + 40 if args.frames > SWEEP + 40 else None
        while sim.proc.poll() is None:
            if not mon.running():
                failures.append("monitor ended during the run")
                break
            logged = len(folder.log_lines())
            if baseline_kb is None and logged >= baseline_at:
                baseline_kb = mon.rss_kb()
            if window and wrap_check_at and wrap_seen is None and logged >= wrap_check_at:
                red, blue = trace_columns(xvfb, window)
                left = range(P1_LEFT, P1_LEFT + 40)
                wrap_seen = (any(x in red for x in left) and any(x in blue for x in left)
                             and not any(x > P1_LEFT + 200 for x in red | blue))
                if not wrap_seen:
                    failures.append("after the wrap: red columns %s.. blue %s.." %
                                    (sorted(red)[:5], sorted(blue)[:5]))
            time.sleep(0.5)
        end_kb = mon.rss_kb() if mon.running() else None
        try:
            harness.waiting.wait_for(lambda: len(folder.log_lines()) >= sim.frames_sent(), 5,
                                     "every frame sent in ddd.dat")
        except harness.waiting.Failure:
            pass  # counted below
        status = mon.terminate()
        if status != 0:
            failures.append("monitor exit status %s" % status)
    finally:
        sim.stop()
        mon.stop()
        xvfb.close()

    sent = sim.sent_values()
    lines = folder.log_lines()
    if not harness.folder.well_formed(lines):
        failures.append("a malformed line in ddd.dat")
    logged = [tuple(int(v) for v in l.split()) for l in lines
              if harness.folder.LOG_LINE.fullmatch(l)]
    if logged != sent:
        first = next((i for i, (a, b) in enumerate(zip(logged, sent)) if a != b),
                     min(len(logged), len(sent)))
        failures.append("ddd.dat holds %d lines for %d frames sent; first difference at %d" %
                        (len(lines), len(sent), first))
    if baseline_kb and end_kb:
        growth = (end_kb - baseline_kb) / baseline_kb
        if growth > args.rss_tolerance:
            failures.append("RSS grew %.1f %%" % (100 * growth))
    else:
        growth = None
        failures.append("no memory figures")
    if args.frames > SWEEP + 40 and not wrap_seen:
        failures.append("the chart wrap was not checked")

    print("soak: %d frames sent, %d lines logged, %d lost, period %d ms, %.0f s, RSS %s kB "
          "after %d frames -> %s kB at the end (%s), chart wrap %s" % (
              len(sent), len(lines), max(0, len(sent) - len(logged)), args.period,
              time.monotonic() - started, baseline_kb, baseline_at, end_kb,
              "n/a" if growth is None else "%+.2f %%" % (100 * growth),
              "checked" if wrap_seen else "not reached"))
    for f in failures:
        print("soak: FAIL: " + f)
    if not failures:
        folder.remove()
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("soak: kept %s" % folder.path)
    return 1 if failures else 0


if __name__ == "__main__":
    harness.display.skip_if_missing()
    sys.exit(main())
