"""Wine for the tests of the Windows program: a prefix of its own with its
own wineserver, COM ports mapped to Linux devices, and Linux paths as Wine
shows them."""

import os
import shutil
import subprocess
import time

from .waiting import Failure

WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"


def windows_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    """A fresh Wine prefix of its own, with its own wineserver."""

    def __init__(self, path, display=None, keep=False):
        self.path = path
        self.keep = keep  # the prefix stays after remove()
        os.makedirs(path, exist_ok=True)
        self.env = dict(os.environ, WINEPREFIX=path, WINEDEBUG="-all",
                        # No prompts to install Mono or Gecko.
                        WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
        # The windows platform of the program, unless a test names another.
        self.env.pop("QT_QPA_PLATFORM", None)
        if display:
            self.env["DISPLAY"] = display
        else:
            self.env.pop("DISPLAY", None)
        started = time.monotonic()
        self.run(["wineboot", "-i"], timeout=300)
        self.wait_server()
        self.boot_seconds = time.monotonic() - started

    def run(self, args, timeout=120, env=None, check=True):
        out = subprocess.run([WINE, *args], env=dict(self.env, **(env or {})),
                             capture_output=True, timeout=timeout)
        if check and out.returncode != 0:
            raise Failure("wine %s: status %d\n%s" % (
                " ".join(args), out.returncode, (out.stdout + out.stderr).decode("utf-8", "replace")))
        return out

    def popen(self, args, env=None, **kwargs):
        return subprocess.Popen([WINE, *args], env=dict(self.env, **(env or {})), **kwargs)

    def wait_server(self, timeout=120):
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=timeout)

    def kill_server(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_env(self, name, value):
        """A variable in the environment of every program of the prefix.
        Wine does not hand variables starting QT_ from the Linux environment
        on to Windows programs; the user's environment in the registry it
        does."""
        self.run(["reg", "add", r"HKCU\Environment", "/v", name, "/t", "REG_SZ", "/d", value,
                  "/f"])
        self.kill_server()

    def map_port(self, com, device):
        """COMn reaches `device`.  Wine's mount manager rewrites the dosdevices
        links at start-up, so the registry holds the mapping; it is read when
        the server starts again."""
        self.run(["reg", "add", r"HKLM\Software\Wine\Ports", "/v", com, "/t", "REG_SZ",
                  "/d", device, "/f"])
        self.kill_server()

    def processes(self, part):
        """Processes of this prefix whose command line holds `part`."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    env = f.read().split(b"\0")
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if ("WINEPREFIX=" + self.path).encode() in env and part in cmd:
                found.append(int(pid))
        return found

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def user_dir(self, *parts):
        users = self.drive_c("users")
        names = [n for n in os.listdir(users) if n.lower() not in ("public",)]
        return os.path.join(users, names[0], *parts)

    def remove(self):
        self.kill_server()
        if not self.keep:
            shutil.rmtree(self.path, ignore_errors=True)
