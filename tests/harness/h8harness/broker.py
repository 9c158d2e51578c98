"""A mosquitto broker on a free loopback port with persistence in its own
folder (a restart keeps the subscribers' sessions and what waits for them),
and mosquitto_sub as a subscriber that notes when each message arrived."""

import json
import os
import pwd
import socket
import subprocess
import tempfile
import time

from .waiting import Failure, stop_process, wait_for

# The topic prefix of the monitor's messages in the end-to-end tests.
MQTT_TOPIC = "h8e2e/pc/oven"


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _accepts(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


class Broker:
    def __init__(self, folder=None, extra_config=""):
        self.folder = folder or tempfile.mkdtemp(prefix="h8broker-")
        self.port = free_loopback_port()
        self.extra = extra_config
        self.proc = None
        self.starts = 0
        self._write_config()

    def _write_config(self):
        with open(os.path.join(self.folder, "mosquitto.conf"), "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\n"
                    "persistence true\n"
                    f"persistence_location {self.folder}/\n"
                    "max_queued_messages 0\n"
                    "max_connections -1\n"
                    f"log_dest file {self.folder}/broker.log\n"
                    # The default types, and each subscription (Subscriber
                    # waits for its own).
                    "log_type error\nlog_type warning\nlog_type notice\n"
                    "log_type information\nlog_type subscribe\n"
                    # Started as root it would change to the user "mosquitto".
                    f"user {pwd.getpwuid(os.geteuid()).pw_name}\n")
            if "allow_anonymous" not in self.extra:
                f.write("allow_anonymous true\n")
            f.write(self.extra)

    def start(self):
        for _ in range(3):
            err = open(os.path.join(self.folder, "broker.stderr"), "ab")
            self.proc = subprocess.Popen(
                ["mosquitto", "-c", os.path.join(self.folder, "mosquitto.conf")],
                stdout=err, stderr=err)
            err.close()
            end = time.monotonic() + 10
            while time.monotonic() < end and self.proc.poll() is None:
                if _accepts(self.port):
                    self.starts += 1
                    return
                time.sleep(0.02)
            self.stop()
            if self.starts:
                break  # clients know this port: never move
            self.port = free_loopback_port()  # taken meanwhile by someone else
            self._write_config()
        raise Failure("mosquitto did not start on port %d" % self.port)

    def stop(self):
        stop_process(self.proc, timeout_s=10)
        self.proc = None

    def log_text(self):
        try:
            with open(os.path.join(self.folder, "broker.log"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def ini_section(self, topic, extra=""):
        return f"[MQTT]\r\nHost=127.0.0.1\r\nPort={self.port}\r\nTopic={topic}\r\n{extra}"


class Subscriber:
    """mosquitto_sub with a session the broker keeps (QoS 1): every line of
    its output is `<unix time> <topic> <payload>`."""

    def __init__(self, broker, topic, out_path, client_id="h8-subscriber", retained=True,
                 username=None, password=None, tls_ca=None):
        self.out_path = out_path
        self._broker = broker
        # What the broker logs when it has taken the subscription.
        self._subscribed_line = "%s 1 %s" % (client_id, topic)
        self._log_from = len(broker.log_text())
        cmd = ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", topic,
               "-q", "1", "-c", "-i", client_id, "-F", "%U %t %r %p"]
        if not retained:
            cmd.append("-R")
        if username:
            cmd += ["-u", username, "-P", password]
        if tls_ca:
            cmd += ["--cafile", tls_ca]
        self._out = open(out_path, "wb")
        self._err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(cmd, stdout=self._out, stderr=self._err)

    def lines(self):
        self._out.flush()
        with open(self.out_path, "rb") as f:
            data = f.read().decode("utf-8", "replace")
        out = []
        for line in data.splitlines():
            parts = line.split(" ", 3)
            if len(parts) == 4:
                out.append((float(parts[0]), parts[1], parts[2] == "1", parts[3]))
        return out

    def wait_subscribed(self, timeout_s=20):
        """Until the broker holds the subscription: what is published from
        then on reaches this subscriber."""
        wait_for(lambda: self._subscribed_line in self._broker.log_text()[self._log_from:],
                 timeout_s, "the subscription of " + self._subscribed_line.split()[0], 0.02)
        return self

    def on(self, topic):
        return [(t, r, p) for t, tp, r, p in self.lines() if tp == topic]

    def wait_for(self, predicate, timeout_s, what):
        return wait_for(lambda: predicate(self.lines()), timeout_s, what, 0.05)

    def stop(self):
        stop_process(self.proc, timeout_s=5)
        self._out.close()
        self._err.close()

    def errors(self):
        self._err.seek(0)
        return self._err.read().decode("utf-8", "replace")


def first_of_each(messages):
    """Payloads as JSON in order of arrival, a repeated seq (QoS 1) dropped."""
    seen, out = set(), []
    for _, _, payload in messages:
        m = json.loads(payload)
        if m["seq"] not in seen:
            seen.add(m["seq"])
            out.append(m)
    return out
