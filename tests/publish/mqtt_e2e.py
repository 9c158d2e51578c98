#!/usr/bin/env python3
"""The real h8monitor (under a private Xvfb, fed by h8sim) publishing to a
real mosquitto broker on a free loopback port, seen by mosquitto_sub:
frames, 設定 and the retained status with its will; a broker restart in the
middle of the frames; a world-readable password file refused.  Exit status
77 (skipped) when the X tools are missing."""

import os
import shutil
import signal
import sys
import tempfile
import unittest

import h8harness as h

TOPIC = h.broker.MQTT_TOPIC
# Long enough that a frame is done (170 ms of quiet) before the next one
# starts, even on a busy machine.
PERIOD_MS = 400


class MonitorPublishes(unittest.TestCase):
    def setUp(self):
        self.xvfb = h.display.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.work = tempfile.mkdtemp(prefix="h8mqtt-")
        os.makedirs(os.path.join(self.work, "broker"))
        self.broker = h.broker.Broker(os.path.join(self.work, "broker"))
        self.broker.start()
        self.addCleanup(self.broker.stop)
        self.sub = h.broker.Subscriber(self.broker, TOPIC + "/#",
                                       os.path.join(self.work, "sub.out"))
        self.addCleanup(self.sub.stop)
        self.addCleanup(shutil.rmtree, self.work, True)
        # The subscriber's session must stand before anything is published.
        self.sub.wait_subscribed()

    def start(self, ini_extra, frames=0):
        args = ["--period", str(PERIOD_MS), "--speedup", "20", "--linger", "600000"]
        if frames:
            args += ["--frames", str(frames)]
        self.session = h.session.Session(h.monitor.monitor_exe(), h.sim.sim_exe(), self.xvfb,
                                         sim_args=args,
                                 ini_extra=h.folder.SET_DEFAULTS + ini_extra)
        self.addCleanup(self.session.stop)
        self.session.start_monitor()
        self.session.find_window()
        return self.session

    def ddd_values(self):
        return h.folder.values_of(h.folder.split_lines(self.session.ddd_bytes()))

    def frames(self):
        return h.broker.first_of_each(self.sub.on(TOPIC + "/frame"))

    def test_frames_set_and_status_with_the_will(self):
        s = self.start(self.broker.ini_section(TOPIC), frames=8)
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 8, 60, "eight frames in ddd.dat")
        values = self.ddd_values()
        self.sub.wait_for(lambda _: len(self.frames()) >= len(values), 20, "the frames")
        frames = self.frames()
        self.assertEqual([f["seq"] for f in frames], list(range(1, len(values) + 1)))
        self.assertEqual([(f["value1"], f["value2"]) for f in frames], values)
        sent = {(v1, v2): hexes.replace(" ", "") for _, v1, v2, hexes in s.sim.frames()}
        for f in frames:
            self.assertEqual(f["bytes"], sent[(f["value1"], f["value2"])][:10])
            self.assertRegex(f["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
        status = self.sub.on(TOPIC + "/status")
        self.assertEqual(status[-1][2], "online")

        s.click_client(*h.layout.SET_BUTTON)
        self.sub.wait_for(lambda _: self.sub.on(TOPIC + "/set"), 20, "the 設定 message")
        sets = h.broker.first_of_each(self.sub.on(TOPIC + "/set"))
        self.assertEqual(len(sets), 1)
        self.assertEqual((sets[0]["seq"], sets[0]["Ts"], sets[0]["Ps"], sets[0]["Is"],
                          sets[0]["Ds"]),
                         (1, 200, 0.008, 1e-05, 0))
        self.assertEqual(sets[0]["bytes"], "07D00001388000000064000000000000")

        # Killed: the broker tells everyone through the will, retained.
        s.monitor.proc.send_signal(signal.SIGKILL)
        s.monitor.proc.wait(10)
        self.sub.wait_for(lambda _: self.sub.on(TOPIC + "/status")[-1][2] == "offline", 30,
                          "offline after the kill")
        late = h.broker.Subscriber(self.broker, TOPIC + "/status",
                                   os.path.join(self.work, "late.out"),
                                   client_id="h8-late")
        try:
            late.wait_for(lambda lines: lines, 10, "the retained status")
            _, _, retained, payload = late.lines()[0]
            self.assertEqual((retained, payload), (True, "offline"))
        finally:
            late.stop()

    def test_broker_restart_loses_no_frame(self):
        self.start(self.broker.ini_section(TOPIC))
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 3, 60, "three frames")
        self.broker.stop()
        away = len(self.ddd_values())
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= away + 3, 60,
                           "three frames while the broker is away")
        self.broker.start()
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 12, 60, "twelve frames")
        self.session.sim.stop()  # no more frames
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= self.session.sim.frames_sent(), 10,
                           "every frame sent in ddd.dat")
        values = self.ddd_values()
        self.sub.wait_for(lambda _: len(self.frames()) >= len(values), 30, "every frame")
        frames = self.frames()
        self.assertEqual([f["seq"] for f in frames], list(range(1, len(values) + 1)))
        self.assertEqual([(f["value1"], f["value2"]) for f in frames], values)
        self.assertIn("retrying, messages wait", self.session.monitor_output())

    def test_world_readable_password_file_is_refused(self):
        pw = os.path.join(self.work, "mqtt.pw")
        with open(pw, "w") as f:
            f.write("secret\n")
        os.chmod(pw, 0o644)
        self.start(self.broker.ini_section(TOPIC, f"Username=oven\r\nPasswordFile={pw}\r\n"))
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 2, 60, "two frames")
        out = self.session.monitor_output()
        self.assertIn("MQTT publishing is off: the password file " + pw +
                      " can be read or changed by others (mode 0644)", out)
        self.assertIn("chmod 600 " + pw, out)
        # Two frames more, each of which would have been published by now.
        h.waiting.wait_for(lambda: len(self.ddd_values()) >= 4, 60, "two frames more")
        self.assertEqual(self.sub.lines(), [], "nothing reached the broker")
        self.assertTrue(self.session.monitor.running(), "the monitor runs on")


if __name__ == "__main__":
    h.display.skip_if_missing("mosquitto", "mosquitto_sub")
    sys.exit(h.testmain.run_tests())
