#!/bin/sh
# A change of the packager's flags (or the fuzz or ARM build's) builds
# again the build types they reach, and only those; the same flags again
# build nothing.  make -q in a build folder of its own, where empty files
# stand in for the objects: nothing is compiled.  The stamps in
# build/flags are written by the build alone (make -q and a make that
# builds nothing leave them be), and only when the flags differ.
. tools/testlib.sh
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
b=$t/b

# one target of each build type: release, sanitizers, fuzz, ARM
targets="obj/filters/hexline.o san/filters/hexline.o fuzz/filters/hexline.o vectest"
mkdir -p "$b/obj/filters" "$b/san/filters" "$b/fuzz/filters"

# answers [VAR=VALUE]: make -q for each target with that setting: 0 up
# to date, 1 to be made again (an outer make's settings do not reach it;
# the values tried are ones no packager would set)
answers() {
	_a=""
	for _o in $targets; do
		env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -q B="$b" "$@" "$b/$_o" >/dev/null 2>&1
		_a="$_a $?"
	done
	echo $_a
}

stamps="$b/flags/obj $b/flags/san $b/flags/fuzz $b/flags/arm"

# built [VAR=VALUE]: a build with that setting: the stamps as make writes
# them, then the objects as if just made
built() {
	env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s B="$b" "$@" $stamps >/dev/null 2>&1
	for _o in $targets; do : >"$b/$_o"; done
}

# stamp_times: the stamps' texts and times of last change
stamp_times() { stat -c %y $stamps; cat $stamps; }

answers >/dev/null
check "make -q writes no stamp" [ ! -e "$b/flags" ]
built
check "the same flags: nothing to build" [ "$(answers)" = "0 0 0 0" ]
check "the same flags once more: nothing to build" [ "$(answers)" = "0 0 0 0" ]
stamp_times >"$t/times.before"
built
stamp_times >"$t/times.after"
same "$t/times.after" "$t/times.before" "a build with the same flags leaves the stamps as they were"

while IFS='|' read -r setting want; do
	stamp_times >"$t/times.before"
	check "$setting: built again: $want" [ "$(answers "$setting")" = "$want" ]
	stamp_times >"$t/times.after"
	same "$t/times.after" "$t/times.before" "$setting: make -q leaves the stamps as they were"
	built "$setting"
	check "$setting once more: nothing to build" [ "$(answers "$setting")" = "0 0 0 0" ]
	check "back to the first flags: built again: $want" [ "$(answers)" = "$want" ]
	built
done <<'CASES'
CPPFLAGS=-DFLAGS_PROBE|1 1 0 0
CFLAGS=-O1 -DFLAGS_PROBE|1 0 0 0
CXXFLAGS=-O1 -DFLAGS_PROBE|1 1 0 0
LDFLAGS=-Wl,--defsym=FLAGS_PROBE=0|1 1 0 0
FUZZ_CXXFLAGS=-O2 -DFLAGS_PROBE|0 0 1 0
ARM_CXXFLAGS=-O1 -DFLAGS_PROBE|0 0 0 1
CASES
summary
