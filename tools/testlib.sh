# Shell helpers for the end-to-end test scripts: source it, call ok/fail
# (or check) per case, and end with summary, which prints the line the
# test runner sums and sets the exit status.
#
# T='PATTERN[,PATTERN...]' in the environment keeps only the checks whose
# name matches one of the patterns (shell wildcards, in any case), like
# doctest's -tc.  The other checks still run, since later steps of a
# script may need what they did, but they are not counted or reported.
T_PASS=0
T_FAIL=0

ok() { T_PASS=$((T_PASS + 1)); }
fail() { T_FAIL=$((T_FAIL + 1)); echo "FAIL: $*"; }

# wanted NAME: the case filter lets NAME through
wanted() {
	[ -n "${T-}" ] || return 0
	_wn=$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')
	_wp=$(printf '%s' "$T" | tr '[:upper:]' '[:lower:]')
	_wifs=$IFS
	IFS=,
	set -f
	# shellcheck disable=SC2086
	set -- $_wp
	set +f
	IFS=$_wifs
	for _w in "$@"; do
		# shellcheck disable=SC2254
		case $_wn in $_w) return 0 ;; esac
	done
	return 1
}

# check NAME COMMAND...: the case passes when the command succeeds
check() {
	_name=$1; shift
	if "$@"; then
		wanted "$_name" && ok
	else
		wanted "$_name" && fail "$_name"
	fi
	return 0
}

# same FILE1 FILE2 NAME: byte-exact comparison
same() {
	wanted "$3" || return 0
	if cmp -s "$1" "$2"; then ok; else
		fail "$3"
		echo "  expected: $(od -c "$2" | head -5)"
		echo "  got:      $(od -c "$1" | head -5)"
	fi
}

# result_counts FILE: the counts of the last result line in a suite's
# output FILE, doctest's "[doctest] assertions: N | P passed | F failed |"
# or a script's "P passed, F failed", into c_pass and c_fail; with no
# such line both are 0 and the status is 1
result_counts() {
	c_pass=0
	c_fail=0
	_rl=$(sed -nE -e 's/^\[doctest\] assertions: *[0-9]+ *\| *([0-9]+) passed *\| *([0-9]+) failed.*/\1 \2/p' \
	    -e 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$1" 2>/dev/null | tail -n 1)
	[ -n "$_rl" ] || return 1
	c_pass=${_rl% *}
	c_fail=${_rl#* }
}

summary() {
	echo "$T_PASS passed, $T_FAIL failed"
	[ "$T_FAIL" -eq 0 ]
}
