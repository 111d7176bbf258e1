# Shell helpers for the end-to-end test scripts: source it, call ok/fail
# (or check) per case, and end with summary, which prints the line the
# test runner sums and sets the exit status.
T_PASS=0
T_FAIL=0

ok() { T_PASS=$((T_PASS + 1)); }
fail() { T_FAIL=$((T_FAIL + 1)); echo "FAIL: $*"; }

# check NAME COMMAND...: the case passes when the command succeeds
check() {
	_name=$1; shift
	if "$@"; then ok; else fail "$_name"; fi
}

# same FILE1 FILE2 NAME: byte-exact comparison
same() {
	if cmp -s "$1" "$2"; then ok; else
		fail "$3"
		echo "  expected: $(od -c "$2" | head -5)"
		echo "  got:      $(od -c "$1" | head -5)"
	fi
}

summary() {
	echo "$T_PASS passed, $T_FAIL failed"
	[ "$T_FAIL" -eq 0 ]
}
