#!/bin/sh
# The run-time choice of a vector path on processors older than this one:
# the three filter suites, the filters' differential harnesses (every tier
# the model runs gives the reference's bytes, fuzz/filter_feed.h) on their
# seeds and the box loader's cases of the box-file test run under
# qemu-i386 as two processor models,
#
#   Conroe   SSSE3 but no AVX2 (without long mode and syscall, which
#            qemu-i386 cannot give and would warn about on stderr)
#   athlon   SSE2 alone: no SSE3, no SSSE3
#
# so each program picks its tier from what the model reports, and an
# instruction the model lacks ends the program with SIGILL.  A probe of
# common/simd.h must first find the tier each model has.
#
# qemu-user runs no sanitizer build: the filter suites run the release
# programs alone, through wrappers that start them under qemu (FTEST_PROGS
# in filters/tests/ftest.py), and the harnesses and the box-file test are
# release builds.  The counts are the sum of the suites' checks; T applies
# to their case names.
. tools/testlib.sh

B=$PWD/build
QEMU=qemu-i386
# the box loader's cases of the box-file test: its test suite "loader"
LOADER=loader

# MODEL:TIER, the probe's answer for the tier
MODELS="Conroe,-lm,-syscall:2 athlon:1"

ulimit -c 0	# a crash under qemu writes no core file here
work=$(mktemp -d "${TMPDIR:-/tmp}/cpu_models.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT PIPE TERM

# suite NAME COMMAND...: one suite, its output into this log and its counts
# added to this suite's; a failed one is named in $failed
suite() {
	_name=$1; shift
	echo "---- $_name"
	"$@" >"$out/suite" 2>&1
	_rc=$?
	cat "$out/suite"
	_line=$(grep -E '^\[doctest\] assertions:|^[0-9]+ passed, [0-9]+ failed$' \
	    "$out/suite" | tail -n 1)
	case $_line in
	"[doctest]"*)
		_p=$(echo "$_line" | sed -E 's/.*\| *([0-9]+) passed.*/\1/')
		_f=$(echo "$_line" | sed -E 's/.*\| *([0-9]+) failed.*/\1/') ;;
	"")
		_p=0 _f=1 ;;
	*)
		_p=${_line%% passed*}
		_f=${_line#*, }; _f=${_f%% failed*} ;;
	esac
	if [ "$_rc" -ne 0 ] && [ "$_f" -eq 0 ]; then
		_f=1
	fi
	T_PASS=$((T_PASS + _p))
	T_FAIL=$((T_FAIL + _f))
	[ "$_f" -eq 0 ] || failed="$failed
  $_name: $_f failed (exit status $_rc)"
}

# model MODEL:TIER: every suite under one processor model; the output goes
# to $work/NAME/log, the counts and the failed suites to $work/NAME/count
model() {
	cpu=${1%:*}
	tier=${1##*:}
	name=${cpu%%,*}
	out=$work/$name
	failed=""

	got=$("$QEMU" -cpu "$cpu" "$B/tests/simd_probe" 2>&1)
	want="cpu $tier, auto $((tier < 3 ? 1 : 3)) $((tier < 2 ? tier : 2)), scalar 0 0"
	same "$name: the processor's tier" "$got" "$want"

	# what `make tiers` shows: the filters have no SSSE3 tier
	got=$("$QEMU" -cpu "$cpu" "$B/tests/tiers" 2>&1 | sed 's/ *(.*//; s/  */ /g' | tr '\n' ';')
	names="scalar SSE2 SSSE3 AVX2"
	set -- $names; shift "$tier"; t_name=$1
	set -- $names; shift "$((tier < 2 ? tier : 2))"; l_name=$1
	want="processor $t_name;tablook SSE2;z80norm SSE2;hexline SSE2;box loader $l_name;"
	same "$name: the kernels' tiers" "$got" "$want"

	for f in tablook z80norm hexline; do
		printf '#!/bin/sh\nexec %s -cpu %s "%s" "$@"\n' "$QEMU" "$cpu" \
		    "$B/$f" >"$out/$f"
		chmod +x "$out/$f"
		suite "filters_$f under $name" \
		    env FTEST_PROGS="$out" python3 "filters/tests/$f.py"
	done
	for f in tablook z80norm hexline; do
		wanted "filter_$f tiers" || continue
		suite "filter_$f tiers under $name" \
		    "$QEMU" -cpu "$cpu" "$B/tests/rel/filter_$f" \
		    fuzz/corpus/filter_$f/* $(ls -d fuzz/regress/filter_$f/* 2>/dev/null) \
		    "$work/inputs/$f"/*
	done
	suite "varok_boxfile loader under $name" \
	    "$QEMU" -cpu "$cpu" "$B/tests/rel/varok_boxfile_test" "-ts=$LOADER" ${T:+"-tc=$T"}
	printf '%s %s%s\n' "$T_PASS" "$T_FAIL" "$failed" >"$out/count"
}

# same NAME GOT WANT: the check NAME passes when GOT is WANT
same() {
	wanted "$1" || return 0
	if [ "$2" = "$3" ]; then ok; else
		fail "$1"
		echo "  want: $3"
		echo "  got:  $2"
	fi
}

if ! command -v "$QEMU" >/dev/null; then
	fail "$QEMU is not installed (tools/setup.sh installs qemu-user)"
	summary
	exit
fi

# the harnesses' inputs beside their seeds
if ! python3 filters/tests/tier_inputs.py "$work/inputs"; then
	fail "the harnesses' inputs cannot be made"
	summary
	exit
fi

# the models side by side, each keeping about one processor busy; their
# logs one after the other
for m in $MODELS; do
	name=${m%%[,:]*}
	mkdir "$work/$name"
	model "$m" >"$work/$name/log" 2>&1 &
done
wait
failed=""
for m in $MODELS; do
	name=${m%%[,:]*}
	cat "$work/$name/log"
	if [ -f "$work/$name/count" ]; then
		{ read -r p f; while IFS= read -r line; do
			failed="$failed
$line"; done; } <"$work/$name/count"
		T_PASS=$((T_PASS + p))
		T_FAIL=$((T_FAIL + f))
	else
		fail "$name: the suites did not finish"
	fi
done

[ -z "$failed" ] || echo "FAIL: under the processor models:$failed"
summary
