#!/bin/sh
# The test runner: each suite gets a TMPDIR of its own, removed after it;
# a suite that leaves something there counts one failure more, however
# it reported itself, and the other suites are not blamed for it.
. tools/testlib.sh
root=$(pwd)
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT

mkdir "$t/run"
cat >"$t/run/tidy.sh" <<'SUITE'
#!/bin/sh
f=$(mktemp) && rm -f "$f"
d=$(mktemp -d) && rm -rf "$d"
echo "$TMPDIR" >>../tmpdirs
echo "2 passed, 0 failed"
SUITE
cat >"$t/run/litter.sh" <<'SUITE'
#!/bin/sh
mktemp >/dev/null
mkdir "$TMPDIR/left.d"
echo "$TMPDIR" >>../tmpdirs
echo "3 passed, 0 failed"
SUITE
cat >"$t/run/failing.sh" <<'SUITE'
#!/bin/sh
mktemp -d >/dev/null
echo "$TMPDIR" >>../tmpdirs
echo "1 passed, 1 failed"
exit 1
SUITE
# a doctest summary: the counts are its assertions, not its cases
cat >"$t/run/doctest.sh" <<'SUITE'
#!/bin/sh
echo "[doctest] test cases:  2 |  1 passed | 1 failed | 3 skipped"
echo "[doctest] assertions: 12 | 11 passed | 1 failed |"
exit 1
SUITE
# the case filter T as the shell and Python suites read it
cat >"$t/run/filtered.sh" <<'SUITE'
#!/bin/sh
. "$ROOT/tools/testlib.sh"
check "alpha one" true
check "Alpha two" false
check "beta" false
: >a; : >b
same a b "gamma"
same a b "gamma two"
rm -f a b
summary
SUITE
cat >"$t/run/filtered.py" <<'SUITE'
#!/usr/bin/env python3
import os, sys
sys.path.insert(0, os.path.join(os.environ["ROOT"], "tools"))
from casefilter import wanted
names = ["alpha one", "Alpha two", "beta", "gamma", "gamma two"]
print("%d passed, 0 failed" % sum(wanted(n) for n in names))
SUITE
chmod +x "$t/run"/*.sh "$t/run"/*.py

# run SUITE...: the runner's output in $t/out, its status in rc
run() {
	: >"$t/tmpdirs"
	(cd "$t/run" && TMPDIR=$t sh "$root/tools/runtests" "$@") >"$t/out" 2>&1
	rc=$?
}

gone() {
	while read -r d; do
		[ -e "$d" ] && return 1
	done <"$t/tmpdirs"
	return 0
}

run tidy.sh
check "a tidy suite passes" [ $rc -eq 0 ]
check "a tidy suite: 2 passed, 0 failed" [ "$(tail -n 1 "$t/out")" = "2 passed, 0 failed" ]
check "its TMPDIR was private" grep -q "^$t/runtests\." "$t/tmpdirs"

run tidy.sh litter.sh tidy.sh
check "a suite that leaves files fails the run" [ $rc -ne 0 ]
check "only that suite is blamed, once" [ "$(tail -n 1 "$t/out")" = "7 passed, 1 failed" ]
check "the leftovers are named" grep -q "^litter.sh: left in its TMPDIR: left.d tmp\." "$t/out"
check "each suite had a TMPDIR of its own" [ "$(sort -u "$t/tmpdirs" | wc -l)" -eq 3 ]
check "every TMPDIR is removed" gone

run failing.sh
check "a failing suite that also leaves files: two failures" \
	[ "$(tail -n 1 "$t/out")" = "1 passed, 2 failed" ]
check "its TMPDIR is removed too" gone
check "nothing else left behind" [ -z "$(cd "$t" && ls -d runtests.* 2>/dev/null)" ]

# filtered PATTERN SUITE...: run with the case filter T=PATTERN
filtered() {
	_pat=$1; shift
	(cd "$t/run" && T=$_pat ROOT=$root TMPDIR=$t sh "$root/tools/runtests" "$@") >"$t/out" 2>&1
	rc=$?
}

run doctest.sh
check "doctest: assertions are the counts" [ "$(tail -n 1 "$t/out")" = "11 passed, 1 failed" ]

run tidy=tidy.sh
check "NAME=COMMAND: the table shows NAME" grep -q "^tidy  *2 passed, 0 failed" "$t/out"
check "NAME=COMMAND: the log is NAME.log" [ -f "$t/run/build/test-logs/tidy.log" ]

while IFS='|' read -r pat sh py; do
	filtered "$pat" filtered.sh
	check "T='$pat': shell suite" [ "$(tail -n 1 "$t/out")" = "$sh" ]
	filtered "$pat" filtered.py
	check "T='$pat': Python suite" [ "$(tail -n 1 "$t/out")" = "$py" ]
done <<'CASES'
alpha*|1 passed, 1 failed|2 passed, 0 failed
ALPHA?ONE|1 passed, 0 failed|1 passed, 0 failed
beta,gamma|1 passed, 1 failed|2 passed, 0 failed
gamma*|2 passed, 0 failed|2 passed, 0 failed
nothing|0 passed, 0 failed|0 passed, 0 failed
CASES
summary
