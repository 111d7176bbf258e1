#!/bin/sh
# The run-time choice of a vector path on processors older than this one:
# the three filter suites and the box loader's cases of the scene test run
# under qemu-i386 as two processor models,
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
# in filters/tests/ftest.py), and the scene test is a release build.  The
# counts are the sum of the suites' checks; T applies to their case names.
. tools/testlib.sh

B=$PWD/build
QEMU=qemu-i386
# the box loader's cases of the scene test
LOADER='*loader*'

# MODEL:TIER, the probe's answer for the tier
MODELS="Conroe,-lm,-syscall:2 athlon:1"

ulimit -c 0	# a crash under qemu writes no core file here
work=$(mktemp -d "${TMPDIR:-/tmp}/cpu_models.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=""

# suite NAME COMMAND...: one suite, its output into this log and its counts
# added to this suite's
suite() {
	_name=$1; shift
	echo "---- $_name"
	"$@" >"$work/out" 2>&1
	_rc=$?
	cat "$work/out"
	_line=$(grep -E '^\[doctest\] assertions:|^[0-9]+ passed, [0-9]+ failed$' \
	    "$work/out" | tail -n 1)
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

if ! command -v "$QEMU" >/dev/null; then
	fail "$QEMU is not installed (tools/setup.sh installs qemu-user)"
	summary
	exit
fi

for m in $MODELS; do
	cpu=${m%:*}
	tier=${m##*:}
	name=${cpu%%,*}

	got=$("$QEMU" -cpu "$cpu" "$B/tests/simd_probe" 2>&1)
	want="cpu $tier, auto $((tier < 3 ? 1 : 3)) $((tier < 2 ? tier : 2)), scalar 0 0"
	if wanted "$name: the processor's tier"; then
		if [ "$got" = "$want" ]; then ok; else
			fail "$name: the processor's tier"
			echo "  want: $want"
			echo "  got:  $got"
		fi
	fi

	mkdir -p "$work/$name"
	for f in tablook z80norm hexline; do
		printf '#!/bin/sh\nexec %s -cpu %s "%s" "$@"\n' "$QEMU" "$cpu" \
		    "$B/$f" >"$work/$name/$f"
		chmod +x "$work/$name/$f"
		suite "filters_$f under $name" \
		    env FTEST_PROGS="$work/$name" python3 "filters/tests/$f.py"
	done
	suite "varok_scene loader under $name" \
	    "$QEMU" -cpu "$cpu" "$B/tests/rel/varok_scene_test" "-tc=${T:-$LOADER}"
done

[ -z "$failed" ] || echo "FAIL: under the processor models:$failed"
summary
