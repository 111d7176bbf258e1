"""The pass/fail count the pairview test scripts keep: ok() counts one
check and says what failed, summary() prints the closing line the test
runner reads and gives the exit status.  Checks that the case filter T
(tools/casefilter.py) leaves out are not counted."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools"))
from casefilter import wanted  # noqa: E402

passed = failed = 0


def ok(cond, name, detail=""):
    global passed, failed
    if not wanted(name):
        return cond
    if cond:
        passed += 1
    else:
        failed += 1
        print("FAIL: %s%s" % (name, ("\n  " + str(detail)) if detail else ""))
    return cond


def summary():
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
