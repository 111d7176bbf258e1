#!/bin/sh
# build/zozaravi.o is an i386 relocatable whose only undefined symbols
# are maths functions, and it exports the module's interface by name.
. tools/testlib.sh
obj=build/zozaravi.o
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT

check "exists" [ -f $obj ]
file $obj >"$t/file"
check "file: ELF 32-bit relocatable Intel 80386" \
	grep -q 'ELF 32-bit LSB relocatable, Intel 80386' "$t/file"
readelf -h $obj >"$t/hdr"
check "readelf: ELF32" grep -q 'Class: *ELF32' "$t/hdr"
check "readelf: REL" grep -q 'Type: *REL ' "$t/hdr"
check "readelf: Intel 80386" grep -q 'Machine: *Intel 80386' "$t/hdr"

nm -u $obj | awk '{ print $NF }' >"$t/undef"
extra=$(grep -v -x -e floor -e frexp -e ldexp -e logb -e sqrt "$t/undef")
check "undefined only maths functions (extra: $extra)" [ -z "$extra" ]

# no position-independent code: no GOT references
readelf -r $obj >"$t/rel"
check "no GOT relocations" sh -c "! grep -q -e GOT -e PLT '$t/rel'"

nm -g --defined-only $obj | awk '{ print $2, $3 }' >"$t/def"
funcs="sqrt1_ sqrt2 sqrt2b cbrt1_ quad tan0 bound bound_a cos1_0 cos1 sin1
	sgn atan0 aatan angle segment vect add_p copy_p set_p gr_dec gr_inc
	mult_f_i curve_init curve2 curve2_plot_g plot curve_draw1 curve_draw2
	curve_draw3"
vars="curve_pf curve_tn zoom zoom1 use_zoom1 curve_pf_stack curve_tn_stack"
for f in $funcs; do
	check "function $f" grep -q -x "T $f" "$t/def"
done
for v in $vars; do
	check "variable $v" grep -q -x "[DB] $v" "$t/def"
done
# and nothing else: the working state stays private
for n in $funcs $vars; do echo "$n"; done | sort >"$t/want"
awk '{ print $2 }' "$t/def" | sort >"$t/got"
same "$t/got" "$t/want" "exported names"
summary
