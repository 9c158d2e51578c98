"""The exit status of a test script as CTest reads it: 0 when every case
ran and passed, 1 when one failed, and SKIPPED (the tests' SKIP_RETURN_CODE)
when none failed but one was skipped, so that a skip is never counted as a
pass."""

import sys
import unittest

SKIPPED = 77


def run_tests(argv=None):
    """unittest.main over the calling script's cases (argv: its command line
    by default); returns the exit status."""
    result = unittest.main(module="__main__", argv=argv or sys.argv, exit=False).result
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        for case, why in result.skipped:
            print("skipped: %s: %s" % (case.id(), why))
        return SKIPPED
    return 0
