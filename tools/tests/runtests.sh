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
chmod +x "$t/run"/*.sh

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
summary
