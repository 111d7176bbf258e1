"""The pass/fail count the pairview test scripts keep: ok() counts one
check and says what failed, summary() prints the closing line the test
runner reads and gives the exit status."""

passed = failed = 0


def ok(cond, name, detail=""):
    global passed, failed
    if cond:
        passed += 1
    else:
        failed += 1
        print("FAIL: %s%s" % (name, ("\n  " + str(detail)) if detail else ""))
    return cond


def summary():
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
