"""The program from the zip publishing to the Linux mosquitto broker on the
loopback: plain, TLS, a password file."""

import os
import shutil
import subprocess
import tempfile
import unittest

import h8harness as h
from wine_common import KEEP, WineSession, ZIP_PERIOD_MS


def make_tls_files(folder):
    """A CA made now and a broker certificate it signed, for 127.0.0.1 and
    localhost: (ca.crt, server.crt, server.key)."""
    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)  # noqa: E731
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=h8 test CA",
        "-keyout", ca_key, "-out", ca_crt)
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key,
        "-out", csr)
    run("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
        "-days", "2", "-extfile", ext, "-out", crt)
    return ca_crt, crt, key


class ZipPublishes(unittest.TestCase):
    """The program from the zip publishing to the Linux mosquitto on the
    loopback, seen by mosquitto_sub: the checks of the Linux MQTT test, and
    TLS against a CA made for the test."""

    TOPIC = h.broker.MQTT_TOPIC

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="h8wine-mqtt-")
        self.addCleanup(lambda: KEEP or shutil.rmtree(self.work, ignore_errors=True))
        self.xvfb = h.display.Xvfb()
        self.addCleanup(self.xvfb.stop)

    def start_broker(self, extra_config=""):
        folder = os.path.join(self.work, "broker")
        os.makedirs(folder, exist_ok=True)
        self.broker = h.broker.Broker(folder, extra_config)
        self.broker.start()
        self.addCleanup(self.broker.stop)

    def subscribe(self, **kwargs):
        self.sub = h.broker.Subscriber(self.broker, self.TOPIC + "/#",
                                       os.path.join(self.work, "sub.out"),
                                       **kwargs)
        self.addCleanup(self.sub.stop)
        # The subscriber's session must stand before anything is published.
        self.sub.wait_subscribed()

    def start(self, mqtt_section, frames=0):
        args = ["--period", str(ZIP_PERIOD_MS), "--speedup", "20", "--linger", "600000"]
        if frames:
            args += ["--frames", str(frames)]
        self.session = WineSession(self.xvfb, sim_args=args,
                                   ini_extra=h.folder.SET_DEFAULTS + mqtt_section)
        self.addCleanup(self.session.stop)
        self.session.start_monitor()
        self.session.find_window()
        return self.session

    def ddd_values(self):
        return h.folder.values_of(h.folder.split_lines(self.session.ddd_bytes()))

    def frames(self):
        return h.broker.first_of_each(self.sub.on(self.TOPIC + "/frame"))

    def check_frames_match_the_log(self, timeout_s=30):
        values = self.ddd_values()
        self.sub.wait_for(lambda _: len(self.frames()) >= len(values), timeout_s, "the frames")
        frames = self.frames()
        self.assertEqual([f["seq"] for f in frames], list(range(1, len(values) + 1)))
        self.assertEqual([(f["value1"], f["value2"]) for f in frames], values)
        return frames

    def test_frames_set_and_status_with_the_will(self):
        self.start_broker()
        self.subscribe()
        s = self.start(self.broker.ini_section(self.TOPIC), frames=6)
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 6, 90, "six frames in ddd.dat")
        frames = self.check_frames_match_the_log()
        # Every frame h8sim sent, in order (the same values can come twice).
        sent = [(v1, v2, hexes.replace(" ", "")[:10]) for _, v1, v2, hexes in s.sim.frames()]
        self.assertEqual([(f["value1"], f["value2"], f["bytes"]) for f in frames],
                         sent[:len(frames)])
        for f in frames:
            self.assertRegex(f["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
        self.assertEqual(self.sub.on(self.TOPIC + "/status")[-1][2], "online")

        s.click_client(*h.layout.SET_BUTTON)
        self.sub.wait_for(lambda _: self.sub.on(self.TOPIC + "/set"), 30, "the 設定 message")
        sets = h.broker.first_of_each(self.sub.on(self.TOPIC + "/set"))
        self.assertEqual(len(sets), 1)
        self.assertEqual((sets[0]["seq"], sets[0]["Ts"], sets[0]["Ps"], sets[0]["Is"],
                          sets[0]["Ds"]), (1, 200, 0.008, 1e-05, 0))
        self.assertEqual(sets[0]["bytes"], "07D00001388000000064000000000000")

        # Killed: the broker tells everyone through the will, retained.
        s.monitor.kill()
        s.monitor.wait(10)
        self.sub.wait_for(lambda _: self.sub.on(self.TOPIC + "/status")[-1][2] == "offline", 30,
                          "offline after the kill")
        late = h.broker.Subscriber(self.broker, self.TOPIC + "/status",
                                   os.path.join(self.work, "late.out"), client_id="h8-late")
        try:
            late.wait_for(lambda lines: lines, 10, "the retained status")
            _, _, retained, payload = late.lines()[0]
            self.assertEqual((retained, payload), (True, "offline"))
        finally:
            late.stop()

    def test_broker_restart_loses_no_frame(self):
        self.start_broker()
        self.subscribe()
        s = self.start(self.broker.ini_section(self.TOPIC), frames=14)
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 3, 90, "three frames")
        self.broker.stop()
        h.waiting.wait_for(lambda: "retrying, messages wait" in s.monitor_output(), 30,
                           "the program to see the broker gone")
        away = len(self.ddd_values())
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= away + 3, 60,
                           "frames while the broker is away")
        self.broker.start()
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 14, 60, "all fourteen frames")
        self.check_frames_match_the_log(timeout_s=60)
        told = [line.strip() for line in s.monitor_output().splitlines() if "MQTT" in line]
        publishing = ("h8monitor: MQTT: publishing to 127.0.0.1:%d under %s"
                      % (self.broker.port, self.TOPIC))
        self.assertEqual(told.count(publishing), 2, told)

    def test_tls_with_a_ca_made_now(self):
        tls = os.path.join(self.work, "tls")
        os.makedirs(tls)
        ca, crt, key = make_tls_files(tls)
        self.start_broker(f"cafile {ca}\ncertfile {crt}\nkeyfile {key}\n")
        self.subscribe(tls_ca=ca)
        s = self.start(self.broker.ini_section(self.TOPIC,
                                               f"CaFile={h.wine.windows_path(ca)}\r\n"),
                       frames=4)
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 4, 90, "four frames in ddd.dat")
        self.check_frames_match_the_log()
        self.assertEqual(self.sub.on(self.TOPIC + "/status")[-1][2], "online")
        self.assertIn("MQTT: publishing to 127.0.0.1:%d" % self.broker.port, s.monitor_output())

    def test_tls_refuses_a_broker_another_ca_signed(self):
        tls = os.path.join(self.work, "tls")
        other = os.path.join(self.work, "other")
        os.makedirs(tls)
        os.makedirs(other)
        ca, crt, key = make_tls_files(tls)
        other_ca, _, _ = make_tls_files(other)
        self.start_broker(f"cafile {ca}\ncertfile {crt}\nkeyfile {key}\n")
        self.subscribe(tls_ca=ca)
        s = self.start(self.broker.ini_section(self.TOPIC,
                                               f"CaFile={h.wine.windows_path(other_ca)}\r\n"))
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 3, 90, "three frames in ddd.dat")
        h.waiting.wait_for(lambda: "retrying, messages wait" in s.monitor_output(), 30,
                           "the refused handshake told")
        self.assertEqual(self.sub.lines(), [], "nothing reached the broker")

    def test_password_file_others_may_read_is_refused(self):
        self.start_broker()
        self.subscribe()
        pw = os.path.join(self.work, "mqtt.pw")
        with open(pw, "w") as f:
            f.write("secret\n")
        # Wine shows the others' read bit as an entry allowing Everyone.
        os.chmod(pw, 0o644)
        pw_win = h.wine.windows_path(pw)
        s = self.start(self.broker.ini_section(
            self.TOPIC, f"Username=oven\r\nPasswordFile={pw_win}\r\n"))
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 2, 90, "two frames")
        out = s.monitor_output()
        self.assertIn("MQTT publishing is off: the password file " + pw_win +
                      " can be read or changed by others (Everyone may)", out)
        self.assertIn('icacls "%s" /inheritance:r /grant:r "%%USERNAME%%:F"' % pw_win, out)
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 4, 30, "the monitor running on")
        self.assertIsNone(s.monitor.poll(), "the monitor runs on")
        self.assertEqual(self.sub.lines(), [], "nothing reached the broker")

    def test_private_password_file_logs_in(self):
        pw = os.path.join(self.work, "mqtt.pw")
        with open(pw, "w") as f:
            f.write("s3cret\n")
        os.chmod(pw, 0o600)
        passwd = os.path.join(self.work, "passwd")
        with open(passwd, "w") as f:
            f.write("oven:s3cret\nreader:r\n")
        subprocess.run(["mosquitto_passwd", "-U", passwd], check=True, capture_output=True)
        self.start_broker(f"allow_anonymous false\npassword_file {passwd}\n")
        self.subscribe(username="reader", password="r")
        s = self.start(self.broker.ini_section(
            self.TOPIC, f"Username=oven\r\nPasswordFile={h.wine.windows_path(pw)}\r\n"), frames=3)
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 3, 90, "three frames in ddd.dat")
        self.check_frames_match_the_log()
        self.assertNotIn("refused", s.monitor_output())
