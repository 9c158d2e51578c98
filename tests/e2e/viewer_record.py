"""Records as the monitor writes them, for the viewer's tests: an oven of
first order with dead time under a PI loop, four frames a second, a 設定
row at each change of the set temperature or the gains."""

import datetime
import math

HEADER = "time,seconds,event,value1,value2,set_temperature,p_gain,i_gain,d_gain,detail\r\n"
ZONE = datetime.timezone(datetime.timedelta(hours=9))
START = datetime.datetime(2026, 12, 22, 8, 0, 0, tzinfo=ZONE)


def time_text(ms):
    t = START + datetime.timedelta(milliseconds=ms)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + f"{t.microsecond // 1000:03d}+09:00"


def row(ms, event, v1="", v2="", params=("", "", "", ""), detail=""):
    return ",".join([time_text(ms), f"{ms // 1000}.{ms % 1000:03d}", event, str(v1), str(v2),
                     *[str(p) for p in params], detail]) + "\r\n"


def oven_rows(plan, frame_ms=250, gain=0.5, tau_s=60.0, dead_s=4.0, ambient=25.0, start_ms=0):
    """`plan`: (seconds, set temperature, P, I) per attempt, each held for its
    seconds.  Yields the record's lines after the header."""
    yield row(start_ms, "start", detail="/dev/pts/7")
    temp = ambient
    integral = 0.0
    history = []
    ms = start_ms
    dt = frame_ms / 1000.0
    for seconds, set_t, p, i in plan:
        yield row(ms + 1, "set", params=(set_t, p, i, 0))
        for _ in range(int(seconds / dt)):
            ms += frame_ms
            error = set_t - temp
            integral += error * dt
            out = max(0.0, min(700.0, p * error + i * integral))
            if out in (0.0, 700.0):
                integral -= error * dt  # no wind-up
            history.append(out)
            delayed = history[-1 - int(dead_s / dt)] if len(history) > dead_s / dt else 0.0
            temp += dt / tau_s * (ambient + gain * delayed - temp)
            yield row(ms, "frame", round(temp * 4), round(out))


def write_record(path, plan, **kw):
    with open(path, "w", newline="") as f:
        f.write(HEADER)
        for line in oven_rows(plan, **kw):
            f.write(line)


if __name__ == "__main__":
    import sys
    write_record(sys.argv[1], [(600, 150, 20, 0.2), (600, 200, 40, 0.5), (600, 150, 20, 0.1)])
