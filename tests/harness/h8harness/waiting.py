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
