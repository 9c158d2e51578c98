"""A Wayland compositor for the tests: a headless weston, and Qt's Wayland
platform plugin where it is installed."""

import glob
import os
import shutil
import subprocess
import tempfile

from .waiting import Failure, stop_process, wait_for


def wayland_plugin():
    return glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so")


class Weston:
    """A headless weston on a socket of its own, in a runtime folder of its own."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="h8wl-")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-h8"
        self.log = open(os.path.join(self.runtime, "weston.log"), "wb")
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + self.socket,
             "--idle-time=0", "--width=1024", "--height=768"],
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdout=self.log,
            stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.socket))
                       or self.proc.poll() is not None, 20, "weston's socket")
            if self.proc.poll() is not None:
                raise Failure("weston ended at once")
        except BaseException:
            self.stop()
            raise

    def stop(self):
        stop_process(self.proc)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
