"""The fixture of the fault and package tests: a work folder, a private X
server, and the processes and mounts a case starts, all undone after it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from .display import Xvfb


class WorkCase(unittest.TestCase):
    work_prefix = "h8work-"
    keep_variable = None  # set in the environment, the work folder is kept

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix=self.work_prefix)
        self.xvfb = Xvfb()
        self.procs = []   # anything with stop(), stopped last first
        self.mounts = []  # unmounted (lazily) last first

    def tearDown(self):
        for p in reversed(self.procs):
            p.stop()
        self.xvfb.close()
        for m in reversed(self.mounts):
            subprocess.run(["umount", "-l", m], check=False)
        if self.keep_variable and os.environ.get(self.keep_variable):
            print("kept", self.work, file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)
