#!/bin/sh
# A change of the packager's flags (or the fuzz or ARM build's) builds
# again the build types they reach, and only those; the same flags again
# build nothing.  make -q in a build folder of its own, where empty files
# stand in for the objects: nothing is compiled.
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

# built: the objects as if just made
built() {
	for _o in $targets; do : >"$b/$_o"; done
}

answers >/dev/null
built
check "the same flags: nothing to build" [ "$(answers)" = "0 0 0 0" ]
check "the same flags once more: nothing to build" [ "$(answers)" = "0 0 0 0" ]

while IFS='|' read -r setting want; do
	check "$setting: built again: $want" [ "$(answers "$setting")" = "$want" ]
	built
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
