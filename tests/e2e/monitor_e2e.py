#!/usr/bin/env python3
"""End-to-end check of h8monitor against h8sim under a private Xvfb: the
window and its caption, the data log after N frames, the 設定 button pressed
through the window system, the chart on a screenshot, and the settings left
after a close request.  Exit status 77 (skipped) when the X tools are missing.

H8MONITOR and H8SIM name the programs (CTest sets them); H8_E2E_FRAMES,
H8_E2E_PERIOD_MS and H8_KEEP_FOLDERS change the run."""

import sys
import unittest

import h8harness as h


class MonitorEndToEnd(h.monitor_run.MonitorRun):
    """The Linux program: H8MONITOR and H8SIM as CTest names them."""


if __name__ == "__main__":
    h.display.skip_if_missing()
    sys.exit(h.testmain.run_tests())
