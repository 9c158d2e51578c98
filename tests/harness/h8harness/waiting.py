import signal
import subprocess
import time


class Failure(AssertionError):
    """What a harness step could not bring about; unittest reports it as a
    failed check."""


def wait_for(predicate, timeout_s, what="the condition", interval_s=0.02):
    """Polls predicate() until it is true and returns that value; raises
    Failure naming `what` once timeout_s has passed."""
    end = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval_s)


def stop_process(proc, sig=signal.SIGTERM, timeout_s=5):
    """Sends `sig` to a process still running, waits timeout_s for it to end
    and kills it after that."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(sig)
    try:
        proc.wait(timeout_s)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
