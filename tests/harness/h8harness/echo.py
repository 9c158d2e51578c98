"""A pseudo-terminal that plays a loop-back plug."""

import os
import select
import threading
import tty


class EchoPty:
    """A pseudo-terminal whose far end sends back every byte it receives."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.name = os.ttyname(self.slave)
        self._stop = False
        self.thread = threading.Thread(target=self._echo, daemon=True)
        self.thread.start()

    def _echo(self):
        while not self._stop:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    return
                os.write(self.master, data)

    def close(self):
        self._stop = True
        self.thread.join(2)
        os.close(self.master)
        os.close(self.slave)
