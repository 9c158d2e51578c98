"""Runs the real h8monitor under its own Xvfb against h8sim, in a throw-away
application folder, and looks at it from outside the way an operator's
window system would.  Used by the end-to-end test and the process
benchmarks.  Standard library only."""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

TITLE = "H8\u3000Monitor"
CLIENT_WIDTH = 702
CLIENT_HEIGHT = 493
TWIPS_PER_PIXEL = 15

# The drawing area's inner region in client pixels: P1 at 720,1200 twips
# with a 2-pixel border.
CHART_LEFT = 720 // TWIPS_PER_PIXEL + 2
CHART_TOP = 1200 // TWIPS_PER_PIXEL + 2
CHART_WIDTH = 637
CHART_HEIGHT = 341

NEEDED_TOOLS = ("Xvfb", "xdotool", "import")


def missing_tools():
    return [t for t in NEEDED_TOOLS if shutil.which(t) is None]


class Failure(Exception):
    pass


def wait_for(predicate, timeout_s, what, interval_s=0.02):
    end = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval_s)


class Xvfb:
    """An X server on a free display number, chosen by the server itself."""

    def __init__(self, width=1024, height=768):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        text = b""
        end = time.monotonic() + 20
        while not text.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                break
            chunk = os.read(r, 64)
            if not chunk:
                break
            text += chunk
        os.close(r)
        if not text.strip().isdigit():
            self.stop()
            raise Failure("Xvfb did not start")
        self.display = ":" + text.strip().decode()

    def stop(self):
        stop_process(self.proc)


def stop_process(proc, sig=signal.SIGTERM, timeout_s=5):
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(sig)
    try:
        proc.wait(timeout_s)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XDisplay:
    """The few Xlib calls needed: find a mapped top-level by its title and
    send it a close request (WM_DELETE_WINDOW), as a window manager would."""

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_WindowAttributes)]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_XEvent)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.net_wm_name = x.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        self.utf8 = x.XInternAtom(self.dpy, b"UTF8_STRING", 0)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def title(self, window):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self.x.XGetWindowProperty(self.dpy, window, self.net_wm_name, 0, 1024, 0, self.utf8,
                                     ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(n),
                                     ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        if not data:
            return None
        text = bytes(data[: n.value]).decode("utf-8", "replace")
        self.x.XFree(data)
        return text

    def mapped_window_titled(self, title):
        """A viewable top-level window whose _NET_WM_NAME is `title`, or None."""
        root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        self.x.XSync(self.dpy, 0)
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root_ret),
                                 ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(count)):
            return None
        found = None
        try:
            for k in range(count.value):
                w = children[k]
                attrs = _WindowAttributes()
                if not self.x.XGetWindowAttributes(self.dpy, w, ctypes.byref(attrs)):
                    continue
                if attrs.map_state == 2 and self.title(w) == title:  # IsViewable
                    found = w
        finally:
            if children:
                self.x.XFree(children)
        return found

    def request_close(self, window):
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        if not self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev)):
            raise Failure("XSendEvent failed")
        self.x.XFlush(self.dpy)


def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM (P6, maxval 255)."""
    tokens, pos = [], 0
    while len(tokens) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        tokens.append(data[start:pos])
    pos += 1
    if tokens[0] != b"P6" or tokens[3] != b"255":
        raise Failure("unexpected screenshot format")
    w, h = int(tokens[1]), int(tokens[2])
    return w, h, data[pos:pos + 3 * w * h]


class Screenshot:
    def __init__(self, display, env):
        out = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=dict(env, DISPLAY=display),
                             check=True, capture_output=True, timeout=30).stdout
        self.width, self.height, self.rgb = read_ppm(out)

    def pixel(self, x, y):
        k = 3 * (y * self.width + x)
        return tuple(self.rgb[k:k + 3])


def log_line(v1, v2):
    return f" {v1} \t {v2} \r\n".encode()


def parse_tx_log(text):
    """[(number, value1, value2, bytes hex)] of the plain TX lines."""
    frames = []
    for line in text.splitlines():
        m = re.match(r"TX (\d+) (\d+) (\d+) ((?:[0-9A-F]{2} ?){5})$", line)
        if m:
            frames.append((int(m[1]), int(m[2]), int(m[3]), m[4].strip()))
    return frames


def parse_sent_times(text):
    """{frame number: monotonic seconds at which its last byte was written}."""
    times = {}
    for line in text.splitlines():
        m = re.match(r"SENT (\d+) ([0-9.]+)$", line)
        if m:
            times[int(m[1])] = float(m[2])
    return times


class Session:
    """An application folder with a copy of h8monitor, h8sim serving its COM1,
    and the monitor started on `display`."""

    def __init__(self, monitor, sim, display, sim_args=(), ini_extra="", keep=False):
        self.dir = tempfile.mkdtemp(prefix="h8e2e-")
        self.keep = keep
        self.display = display
        self.link = os.path.join(self.dir, "ttyH8sim")
        self.tx_log = os.path.join(self.dir, "sim-tx.log")
        self.rx_log = os.path.join(self.dir, "sim-rx.log")
        self.ddd = os.path.join(self.dir, "ddd.dat")
        self.ini = os.path.join(self.dir, "Mon0.ini")
        self.exe = os.path.join(self.dir, "h8monitor")
        # A copy, not a link: the application folder is the executable's own.
        shutil.copy2(monitor, self.exe)
        with open(self.ini, "wb") as f:
            f.write(("[PORTS]\r\nCOM1=" + self.link + "\r\n" + ini_extra).encode())
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8"})
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.sim_out = open(os.path.join(self.dir, "sim.out"), "wb")
        self.sim = subprocess.Popen(
            [sim, "--link", self.link, "--tx-log", self.tx_log, "--rx-log", self.rx_log,
             *sim_args], stdout=self.sim_out, stderr=subprocess.STDOUT)
        self.monitor = None
        self.mon_out = open(os.path.join(self.dir, "monitor.out"), "wb")
        self.x = None
        try:
            wait_for(lambda: os.path.islink(self.link) or self.sim.poll() is not None, 10,
                     "the simulator's link")
            if self.sim.poll() is not None:
                raise Failure("h8sim ended at once: " + self.sim_output())
            self.x = XDisplay(display)
        except BaseException:
            self.stop()
            raise

    def start_monitor(self):
        # Started from elsewhere: the monitor must find its folder itself.
        self.started_at = time.monotonic()
        self.monitor = subprocess.Popen([self.exe], cwd="/", env=self.env,
                                        stdout=self.mon_out, stderr=subprocess.STDOUT)
        return self.monitor

    def find_window(self, timeout_s=30, interval_s=0.002):
        def look():
            if self.monitor.poll() is not None:
                raise Failure("h8monitor ended (status %s): %s" %
                              (self.monitor.returncode, self.monitor_output()))
            return self.x.mapped_window_titled(TITLE)
        self.window = wait_for(look, timeout_s, "the main window", interval_s)
        self.shown_at = time.monotonic()
        return self.window

    def geometry(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(self.window)],
                             env=self.env, capture_output=True, text=True, check=True).stdout
        g = dict(line.split("=", 1) for line in out.split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def client_origin(self):
        """Screen position of the client area: below the menu bar, which is
        whatever the window is taller than the client area."""
        x, y, w, h = self.geometry()
        menu = h - CLIENT_HEIGHT
        if w != CLIENT_WIDTH or not 0 <= menu <= 60:
            raise Failure(f"unexpected window size {w}x{h}")
        return x, y + menu

    def click_client(self, cx, cy):
        ox, oy = self.client_origin()
        subprocess.run(["xdotool", "mousemove", "--sync", str(ox + cx), str(oy + cy),
                        "click", "1"], env=self.env, check=True, timeout=20)

    def request_close(self):
        self.x.request_close(self.window)

    def wait_monitor_end(self, timeout_s=15):
        try:
            return self.monitor.wait(timeout_s)
        except subprocess.TimeoutExpired:
            raise Failure("h8monitor did not end after the close request")

    def ddd_bytes(self):
        try:
            with open(self.ddd, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def tx_text(self):
        try:
            with open(self.tx_log) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def rx_text(self):
        try:
            with open(self.rx_log) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def ini_text(self):
        with open(self.ini, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def sim_output(self):
        self.sim_out.flush()
        with open(os.path.join(self.dir, "sim.out"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def monitor_output(self):
        self.mon_out.flush()
        with open(os.path.join(self.dir, "monitor.out"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        stop_process(self.monitor)
        stop_process(self.sim)
        if self.x:
            self.x.close()
        self.sim_out.close()
        self.mon_out.close()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)


def proc_cpu_seconds(pid):
    """utime + stime of a process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def proc_status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None
