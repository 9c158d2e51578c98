"""A line that never goes quiet: a pseudo-terminal linked at a path, and a
thread writing a known byte pattern to it without pause at the rate of a
serial line."""

import os
import threading
import time


def stream_byte(i):
    """Byte number i of the stream (from 0): 0, 1, ... 250, 0, 1, ..., so a
    frame cut anywhere carries values of its own."""
    return i % 251


def stream_bytes(start, count):
    return bytes(stream_byte(i) for i in range(start, start + count))


class StreamingLine:
    """A pty whose slave is linked at `link`.  start() begins writing at
    `baud` (ten bits a byte) in pieces every `chunk_ms` milliseconds, far
    shorter than any quiet time; stop() ends it.  The slave stays open here
    too, so the master can be written before and after the monitor holds it;
    `written` counts the bytes put on the line."""

    def __init__(self, link, baud=115200, chunk_ms=5):
        self.link = link
        self.bytes_per_s = baud / 10
        self.chunk_ms = chunk_ms
        self.master, self.slave = os.openpty()
        # A full queue (the monitor not reading) waits for the next piece
        # instead of blocking the writer.
        os.set_blocking(self.master, False)
        os.symlink(os.ttyname(self.slave), link)
        self.written = 0
        self.started_at = None
        self._stop = threading.Event()
        self._thread = None
        self.error = None

    def start(self):
        self.started_at = time.monotonic()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            while not self._stop.is_set():
                due = int((time.monotonic() - self.started_at) * self.bytes_per_s)
                if due > self.written:
                    data = stream_bytes(self.written, due - self.written)
                    try:
                        self.written += os.write(self.master, data)
                    except BlockingIOError:
                        pass
                self._stop.wait(self.chunk_ms / 1000)
        except OSError as e:
            self.error = e

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(10)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        self.master = self.slave = -1
        try:
            os.unlink(self.link)
        except FileNotFoundError:
            pass
