#!/usr/bin/env python3
"""End-to-end check of h8monitor against h8sim under a private Xvfb: the
window and its caption, the data log after N frames, the 設定 button pressed
through the window system, the chart on a screenshot, and the settings left
after a close request.  Exit 0 passed, 1 failed, 77 skipped (no X tools)."""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import h8harness as h  # noqa: E402

PANEL_FRAME = "07 D0 00 01 38 80 00 00 00 64 00 00 00 00 00 00"
SET_SECTION = "[SET]\r\nTs=200\r\nPs=0.008\r\nIs=0.00001\r\nDs=0\r\n"
# 設定 at 6480,480 twips, 975 x 435: its middle in client pixels.
SET_BUTTON = (6480 // 15 + 975 // 30, 480 // 15 + 435 // 30)

RED = lambda p: p[0] >= 200 and p[1] <= 60 and p[2] <= 60  # noqa: E731
BLUE = lambda p: p[2] >= 200 and p[0] <= 60 and p[1] <= 60  # noqa: E731
GREY = lambda p: p == (128, 128, 128)  # noqa: E731


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.failed.append(what)
        return ok


def check_chart(session, frames, checks):
    shot = h.Screenshot(session.display, session.env)
    ox, oy = session.client_origin()
    left, top = ox + h.CHART_LEFT, oy + h.CHART_TOP
    red, blue, grey = [], [], 0
    for y in range(h.CHART_HEIGHT):
        for x in range(h.CHART_WIDTH):
            p = shot.pixel(left + x, top + y)
            if RED(p):
                red.append((x, y))
            elif BLUE(p):
                blue.append((x, y))
            elif GREY(p):
                grey += 1
    # Ten grid lines of 637 or 341 pixels, partly hidden by the traces.
    checks.expect(grey > 4000, f"grey grid in the chart ({grey} pixels)")
    checks.expect(len(red) > 0, f"red trace in the chart ({len(red)} pixels)")
    checks.expect(len(blue) > 0, f"blue trace in the chart ({len(blue)} pixels)")
    # Point k lies at x = k / 5.6; the pen is 2 pixels wide.
    last_x = round((len(frames) - 1) / 5.6) + 2
    checks.expect(all(x <= last_x for x, _ in red + blue),
                  f"traces stay within the first {last_x + 1} columns")
    # The last point's rows, as the chart scales the values.
    _, v1, v2, _ = frames[-1]
    row1, row2 = round(340 - v1 * 0.276), round(340 - v2 * 0.455)
    near = lambda pts, row: any(abs(y - row) <= 3 for _, y in pts)  # noqa: E731
    checks.expect(near(red + blue, row1), f"a trace pixel near row {row1} (value 1 = {v1})")
    checks.expect(near(blue, row2), f"blue near row {row2} (value 2 = {v2})")


def run(args):
    checks = Checks()
    xvfb = h.Xvfb()
    session = None
    try:
        session = h.Session(
            args.monitor, args.sim, xvfb.display,
            sim_args=["--period", str(args.period), "--speedup", "20", "--frames",
                      str(args.frames), "--linger", "600000"],
            ini_extra=SET_SECTION, keep=args.keep)
        print("folder", session.dir, "display", xvfb.display, flush=True)
        session.start_monitor()
        window = session.find_window()
        checks.expect(session.x.title(window) == h.TITLE, "caption H8\\u3000Monitor")
        checks.expect(session.geometry()[2] == h.CLIENT_WIDTH, "window 702 pixels wide")

        n = args.frames
        h.wait_for(lambda: session.ddd_bytes().count(b"\r\n") >= n, n * args.period / 1000 + 30,
                   f"{n} lines in ddd.dat")
        time.sleep(args.period / 1000.0)  # nothing more may come
        frames = h.parse_tx_log(session.tx_text())
        checks.expect(len(frames) == n, f"h8sim sent {n} frames (log has {len(frames)})")
        expected = b"".join(h.log_line(v1, v2) for _, v1, v2, _ in frames)
        got = session.ddd_bytes()
        checks.expect(got == expected, f"ddd.dat holds the {n} lines sent")
        if got != expected:
            print("  ddd.dat:  ", got[:200])
            print("  expected: ", expected[:200])

        check_chart(session, frames, checks)

        session.click_client(*SET_BUTTON)
        rx = h.wait_for(lambda: session.rx_text() or None, 10, "a parameter frame", 0.05)
        lines = rx.splitlines()
        checks.expect(len(lines) == 1 and lines[0].startswith("RX " + PANEL_FRAME),
                      "設定 sends " + PANEL_FRAME + f" (got {lines})")

        session.request_close()
        status = session.wait_monitor_end()
        checks.expect(status == 0, f"the monitor ended on the close request (status {status})")
        ini = session.ini_text()
        sections = {s.upper() for s in re.findall(r"^\[([^\]]*)\]", ini, re.M)}
        for name in ("FORM", "COM", "SET"):
            checks.expect(name in sections, f"Mon0.ini keeps [{name}]")
        checks.expect(re.search(r"^PIDLeft=", ini, re.M | re.I) is not None, "PIDLeft saved")
        checks.expect(re.search(r"^Ts=\s*200\r?$", ini, re.M) is not None, "Ts=200 stored")
    except h.Failure as e:
        checks.expect(False, str(e))
        if session:
            print("--- h8sim:\n" + session.sim_output())
            print("--- h8monitor:\n" + session.monitor_output())
    finally:
        if session:
            session.stop()
        xvfb.stop()
    if checks.failed:
        print(f"{len(checks.failed)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--monitor", required=True, help="the h8monitor executable")
    p.add_argument("--sim", required=True, help="the h8sim executable")
    p.add_argument("--frames", type=int, default=40)
    # Long enough that a frame is done (170 ms quiet + up to a 50 ms tick)
    # before the next one starts, even on a busy machine.
    p.add_argument("--period", type=int, default=400)
    p.add_argument("--keep", action="store_true", help="keep the application folder")
    args = p.parse_args()
    missing = h.missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (./scripts/install-deps installs them)")
        return 77
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
