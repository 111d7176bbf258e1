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
nothing|0 passed, 1 failed|0 passed, 1 failed
CASES
check "T matching no case: the run fails" [ $rc -ne 0 ]
check "T matching no case: the pattern is named" grep -q "^T='nothing' matches no case" "$t/out"
filtered 'nothing' filtered.sh tidy.sh
check "T matching no case of one suite, checks counted in another: passes" [ $rc -eq 0 ]

# suites run at once (-1), the table of their results afterwards (-r):
# meet_a ends only after meet_b has begun, so it ends last, yet the table
# keeps the order asked for (suites run from any folder: absolute paths)
cat >"$t/run/meet_a.sh" <<SUITE
#!/bin/sh
i=0
while [ ! -e "$t/b.began" ] && [ \$i -lt 200 ]; do sleep 0.05; i=\$((i + 1)); done
[ -e "$t/b.began" ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
SUITE
cat >"$t/run/meet_b.sh" <<SUITE
#!/bin/sh
: >"$t/b.began"
echo "1 passed, 0 failed"
SUITE
printf '#!/bin/sh\necho "0 passed, 1 failed"\nexit 1\n' >"$t/run/broken.sh"
chmod +x "$t/run"/meet_*.sh "$t/run/broken.sh"
rm -f "$t/b.began"
: >"$t/tmpdirs"
(cd "$t/run" && TMPDIR=$t sh "$root/tools/runtests" -1 a=meet_a.sh >"$t/out.a" 2>&1) &
apid=$!
sleep 0.3
(cd "$t/run" && TMPDIR=$t sh "$root/tools/runtests" -1 b=meet_b.sh >"$t/out.b" 2>&1)
wait $apid
check "-1 prints nothing" [ ! -s "$t/out.a" ] && [ ! -s "$t/out.b" ]
(cd "$t/run" && sh "$root/tools/runtests" -r a b tidy) >"$t/out" 2>&1
rc=$?
check "-r: the table in the order given" \
	[ "$(cut -d' ' -f1 "$t/out" | tr '\n' ' ')" = "a b tidy 4 " ]
check "-r: the total and the status" [ "$(tail -n 1 "$t/out")" = "4 passed, 0 failed" ] &&
	[ $rc -eq 0 ]
(cd "$t/run" && sh "$root/tools/runtests" -r a nosuch) >"$t/out" 2>&1
rc=$?
check "-r: a suite without a result fails" [ $rc -ne 0 ] &&
	[ "$(tail -n 1 "$t/out")" = "1 passed, 1 failed" ]
check "-r: ... and is named" grep -q "^nosuch: no result" "$t/out"
(cd "$t/run" && TMPDIR=$t sh "$root/tools/runtests" -1 litter=litter.sh &&
	sh "$root/tools/runtests" -r litter) >"$t/out" 2>&1
check "-1, -r: leftovers count and are named" grep -q "^litter: left in its TMPDIR" "$t/out" &&
	[ "$(tail -n 1 "$t/out")" = "3 passed, 1 failed" ]
rm -f "$t/b.began"
(cd "$t/run" && TMPDIR=$t SUITE_TIMEOUT=1 sh "$root/tools/runtests" -1 slow=meet_a.sh &&
	sh "$root/tools/runtests" -r slow) >"$t/out" 2>&1
check "-1, -r: a suite over SUITE_TIMEOUT is stopped and fails" \
	grep -q "^slow: stopped after 1 s" "$t/out"
check "every TMPDIR is removed" gone
check "nothing else left behind" [ -z "$(cd "$t" && ls -d runtests.* 2>/dev/null)" ]

# the same through make: the suites of a fixture module, in a build
# folder of their own (B), nothing to build; apart from an outer make
tmake() {
	(cd "$root" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -s \
		-f Makefile -f "$t/suites.mk" B="$t/b" "$@") >"$t/out" 2>&1
	rc=$?
}
cat >"$t/suites.mk" <<EOF
\$(eval \$(call suite,meet_a,$t/run/meet_a.sh,))
\$(eval \$(call suite,meet_b,$t/run/meet_b.sh,))
\$(eval \$(call suite,broken,$t/run/broken.sh,))
EOF
rm -f "$t/b.began"
tmake -j3 check SUITES='meet_a meet_b'
check "make -j3 check: suites at once, passes" [ $rc -eq 0 ]
check "make -j3 check: the table in the order of SUITES" \
	[ "$(cut -d' ' -f1 "$t/out" | tr '\n' ' ')" = "meet_a meet_b 2 " ]
check "make check: the logs in the build folder" [ -s "$t/b/test-logs/meet_a.log" ]
rm -f "$t/b.began"
tmake -j3 check SUITES='broken meet_a meet_b'
check "make check: a failing suite fails the run, the others counted" [ $rc -ne 0 ] &&
	[ "$(tail -n 1 "$t/out")" = "2 passed, 1 failed" ]
tmake -j3 check SUITES='meet_b nosuch'
check "make check: an unknown suite is named" grep -q "^no suite named nosuch" "$t/out"
check "make check: an unknown suite fails the run" [ $rc -ne 0 ]
rm -rf "$t/b"
tmake list-suites
check "list-suites: each suite and its command" \
	grep -q "^runtests  *tools/tests/runtests.sh$" "$t/out"
check "list-suites: in the order of the table" \
	[ "$(awk '{ print $1 }' "$t/out" | tail -n 3 | tr '\n' ' ')" = "meet_a meet_b broken " ]
check "list-suites runs nothing" [ ! -e "$t/b/test-logs" ]
rm -f "$t"/out.* "$t/b.began"

# ---- make's own targets: help, the short names, a mistyped suite, the
# fuzz knobs, what a make that builds nothing writes, the order of check
tmake help
check "make help: status 0" [ $rc -eq 0 ]
check "make help: about twenty lines" [ "$(wc -l <"$t/out")" -ge 15 -a "$(wc -l <"$t/out")" -le 30 ]
grep '^    \./tools/setup\.sh' "$root/README.md" | sed 's/^    //' >"$t/readme.cmds"
check "make help: the README has two commands" [ "$(wc -l <"$t/readme.cmds")" -eq 2 ]
while read -r cmd; do
	check "make help: the README's $cmd" grep -q -F -e "$cmd" "$t/out"
done <"$t/readme.cmds"
for w in 'make check-NAME' 'make list-suites' "T='" "SUITES='" 'make san' 'make fuzzers' \
	'make fuzz ' FUZZTIME FUZZERS 'make install' 'make uninstall' PREFIX LIBDIR MANPREFIX \
	DESTDIR 'make screenshots' 'sh bench/filters.sh' 'sh bench/varok.sh' 'make tiers' \
	'make NAME' "make $t/b/NAME" ' varok '; do
	check "make help names $w" grep -q -F -e "$w" "$t/out"
done
check "make help writes nothing" [ ! -e "$t/b" ]
tmake list-suites
check "list-suites in a fresh clone writes nothing" [ ! -e "$t/b" ]

# make NAME builds build/NAME, though a folder NAME stands in the tree
for name in varok tablook hexline pairview pairfield pairhost vectest zozaravi.o libduvavev.a; do
	tmake -n "$name"
	check "make $name: builds $name in the build folder" \
		grep -q -F -e "-o $t/b/$name" -e "rcs $t/b/$name" -e "pairview $t/b/$name" "$t/out"
done
check "make -n NAME writes nothing" [ ! -e "$t/b" ]

tmake check-nosuch
check "make check-NAME of no suite: fails" [ $rc -ne 0 ]
check "make check-NAME of no suite: names make list-suites" \
	grep -q -x "no suite named nosuch (make list-suites)" "$t/out"

# make fuzz: FUZZTIME a positive whole number, FUZZERS names or paths
# of harnesses; what is refused is refused in one line, before anything
# is built or run (make -n: nothing runs in any case)
# SETTING|WHAT THE LINE SAYS, or the harnesses run
tab=$(printf '\t')
while IFS='|' read -r setting want; do
	# shellcheck disable=SC2086
	(IFS=$tab; set -f; tmake -n fuzz $setting; echo "$rc" >"$t/rc")
	rc=$(cat "$t/rc")
	case $want in
	run\ *)
		check "make fuzz $setting: runs" [ "$rc" -eq 0 ]
		check "make fuzz $setting: runs ${want#run }" \
			[ "$(grep '^sh fuzz/run.sh' "$t/out")" = "sh fuzz/run.sh ${want#run }" ] ;;
	*)
		check "make fuzz $setting: refused" [ "$rc" -ne 0 ]
		check "make fuzz $setting: in one line" [ "$(wc -l <"$t/out")" -eq 1 ]
		check "make fuzz $setting: says why" grep -q -F -e "$want" "$t/out"
		check "make fuzz $setting: nothing built" [ ! -e "$t/b" ] ;;
	esac
done <<CASES
FUZZTIME=abc|FUZZTIME must be a positive whole number of seconds, not 'abc'
FUZZTIME=0|not '0'
FUZZTIME=-5|not '-5'
FUZZTIME=1.5|not '1.5'
FUZZTIME=|not ''
FUZZTIME=60 x|not '60 x'
FUZZTIME=7${tab}FUZZERS=filter_hexline|run 7 $t/b/fuzz/filter_hexline
FUZZERS=filter_hexline $t/b/fuzz/filter_tablook|run 60 $t/b/fuzz/filter_hexline $t/b/fuzz/filter_tablook
FUZZERS=build/fuzz/filter_z80norm|run 60 $t/b/fuzz/filter_z80norm
FUZZERS=filter_hexline nosuch|no harness named nosuch; the harnesses are
FUZZERS=nosuch|filter_hexline filter_tablook filter_z80norm
CASES
rm -rf "$t/b"

# the order "make check" starts its suites in (one job slot: one after
# the other): the longest first, as long as their last runs took, the
# third number of the first line of each result; a suite that has not
# run takes its place in SUITES_LONG, before the timed ones, or comes
# after them in the order of SUITES
for n in a b c; do
	printf '#!/bin/sh\necho %s >>"%s"\necho "1 passed, 0 failed"\n' $n "$t/order" >"$t/run/order_$n.sh"
	chmod +x "$t/run/order_$n.sh"
	echo "\$(eval \$(call suite,order_$n,$t/run/order_$n.sh,))"
done >"$t/order.mk"
# RESULTS (NAME:SECONDS ...)|SUITES_LONG|THE ORDER
while IFS='|' read -r results long want; do
	rm -rf "$t/b" "$t/order"
	mkdir -p "$t/b/test-logs"
	for r in $results; do
		printf '1 0 %s\n' "${r#*:}" >"$t/b/test-logs/order_${r%%:*}.result"
	done
	(cd "$root" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -s -j1 \
		-f Makefile -f "$t/order.mk" B="$t/b" SUITES='order_a order_b order_c' \
		SUITES_LONG="$long" check) >"$t/out" 2>&1
	check "check order, results '$results', SUITES_LONG '$long': $want" \
		[ "$(tr '\n' ' ' <"$t/order")" = "$want " ]
	check "check order, results '$results': the table in the order of SUITES" \
		[ "$(cut -d' ' -f1 "$t/out" | tr '\n' ' ')" = "order_a order_b order_c 3 " ]
done <<'CASES'
||a b c
|order_c|c a b
b:30 c:5||b c a
a:9 b:10 c:100||c b a
b:3|order_c|c b a
CASES
rm -rf "$t/b" "$t/order" "$t/order.mk" "$t/run"/order_*.sh "$t/readme.cmds" "$t/rc"

# a filter suite's log names each failing case, with where its output
# parts from the expected bytes (a program that echoes its input)
mkdir -p "$t/ft/build/tests/san" "$t/ft/build/tests/tier/0"
printf '#!/bin/sh\nexec cat\n' >"$t/ft/build/echo"
cp "$t/ft/build/echo" "$t/ft/build/tests/san/echo"
cp "$t/ft/build/echo" "$t/ft/build/tests/tier/0/echo"
cat >"$t/ft/echo.py" <<SUITE
#!/usr/bin/env python3
import sys
sys.path.insert(0, "$root/filters/tests")
from ftest import Suite
s = Suite("echo")
s.table([("one byte off", [], b"abcdefgh" * 100,
          b"abcdefgh" * 50 + b"abcdeXgh" + b"abcdefgh" * 49, 0)])
s.summary()
SUITE
chmod +x "$t/ft/build/echo" "$t/ft/build/tests/san/echo" \
	"$t/ft/build/tests/tier/0/echo" "$t/ft/echo.py"
(cd "$t/ft" && TMPDIR=$t sh "$root/tools/runtests" ft=echo.py) >"$t/out" 2>&1
check "filter suite: the failures counted" [ "$(tail -n 1 "$t/out")" = "9 passed, 6 failed" ]
log=$t/ft/build/test-logs/ft.log
check "filter suite log: the failing case named" \
	grep -q "^FAIL: one byte off \[release\]: stdout$" "$log"
check "filter suite log: where the output parts" \
	grep -q "^  first difference at byte 405 (want 800 bytes, got 800)$" "$log"
check "filter suite log: both sides from a little before" \
	grep -q "^  want \[389:\] b'fghabcdefghabcdeXgh" "$log" &&
	grep -q "^  got  \[389:\] b'fghabcdefghabcdefgh" "$log"
summary
