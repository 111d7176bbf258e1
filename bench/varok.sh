#!/bin/sh
# varok: frame build against bare line drawing, box file loading against
# mawk reading the same file.  Run from the project root; prints one line
# per measurement with the ratio and the target.
#
#   frame build (script1 on a software renderer) against drawing the
#   same lines bare from recorded end points with the renderer's
#   per-line call, at 1k, 10k, 100k boxes: with the camera and the window
#   standing still, as while the band runs or the 2D view is zoomed,
#   scrolled or dragged (each frame reuses the projected corners of the
#   one before), within 1.1x, 1.05x, 1.05x; with the camera turning
#   before every frame (every corner projected again, mostly by the box
#   corners' shortcut), within 1.15x at 1k boxes;
#   and for one frame seen from inside a scene of 2,000 large boxes,
#   whose peak memory is printed against the 100 MB bound of a bounded
#   drawing queue;
#   loading 1M boxes at least 18x faster than mawk summing their fields,
#   and each tier of the loader against the one below it on the same file
#   (medians of 11 alternating runs, with the lowest and highest ratio;
#   the file is written in one go, as a file written in small pieces is
#   served more slowly from the page cache; pin the script to two cores,
#   taskset -c 6,7 sh bench/varok.sh, for steady figures), and the room a
#   load takes per box, for 1M boxes and for two boxes with a line of
#   300 MB.
set -e
make -s build/bench/varok >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ns() { date +%s%N; }

printf '%-28s %12s %12s %8s %s\n' measurement varok reference ratio target
for n in 1000 10000 100000; do
	case $n in
	1000) frames=41 target=1.1 ;;
	10000) frames=15 target=1.05 ;;
	*) frames=5 target=1.05 ;;
	esac
	mkdir "$tmp/$n"
	tools/mkboxes $n 1 >"$tmp/$n/rand_objs_1-l"
	build/bench/varok frame "$tmp/$n" $frames | awk -v n=$n -v t=$target '
	/^boxes/ { printf "%-28s %11.4fs %11.4fs %7.2fx %s\n",
		"frame, " n " boxes", $6, $8, $6 / $8, "<= " t "x" }'
	build/bench/varok frame "$tmp/$n" $frames turn | awk -v n=$n '
	/^boxes/ { printf "%-28s %11.4fs %11.4fs %7.2fx %s\n",
		"  camera turning", $6, $8, $6 / $8,
		n == 1000 ? "<= 1.15x" : "(no target)" }'
done

# inside a scene of large boxes: every line runs far beyond the window
mkdir "$tmp/inside"
awk 'BEGIN { for (i = 0; i < 2000; i++) print "0 0 0 10 10 10" }' \
    >"$tmp/inside/rand_objs_1-l"
build/bench/varok frame "$tmp/inside" 5 | awk '
/^boxes/ { printf "%-28s %11.4fs %11.4fs %7.2fx %s\n",
	"frame, inside 2000 boxes", $6, $8, $6 / $8, "<= 1.2x"
	printf "%-28s %10.1fMB %12s %8s %s\n",
	"  its peak memory", $10 / 1024, "", "", "< 100 MB" }'

build/bench/varok same 1000000 | awk '{
	printf "%-28s %s of %s points differ from the plain evaluation\n",
	    "projection, release build", $4, $2
	printf "%-28s %s of %s boxes given ints, %s of them wrong\n",
	    "  box corner shortcut", $8, $6, $10 }'

# the boxes made in memory and written with one write
tools/mkboxes 1000000 1 | dd of="$tmp/big" bs=64M iflag=fullblock 2>/dev/null
cat "$tmp/big" >/dev/null
# load [TIER]: the seconds the loader takes over the file
load() { build/bench/varok load "$tmp/big" "$@" | awk '{ print $4 }'; }
# 11 rounds, each timing varok, mawk and the tiers one after the other:
# one line of seconds a round
for i in 1 2 3 4 5 6 7 8 9 10 11; do
	v=$(load)
	t0=$(ns)
	mawk '{ s += $1 + $2 + $3 + $4 + $5 + $6 } END { print s }' "$tmp/big" >/dev/null
	t1=$(ns)
	echo "$v $(( t1 - t0 )) $(load 1) $(load 2) $(load 3)"
done | awk '
# the median, lowest and highest of the n values in a[1..n]
function stats(a, n,   i, j, t) {
	for (i = 2; i <= n; i++)
		for (j = i; j > 1 && a[j] < a[j - 1]; j--) {
			t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
		}
	lo = a[1]; hi = a[n]
	return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
	n++; v[n] = $1; m[n] = $2 / 1e9; r[n] = m[n] / v[n]
	r2[n] = $3 / $4; r3[n] = $4 / $5
}
END {
	mv = stats(v, n); mm = stats(m, n); mr = stats(r, n)
	printf "%-28s %11.4fs %11.4fs %7.2fx %s\n", "load, 1000000 boxes", mv, mm,
	    mr, ">= 18x (mawk / varok)"
	printf "%-28s %12s %12s %8s %.2fx to %.2fx\n", "  ratios of the 11 runs",
	    "", "", "", lo, hi
	mr = stats(r2, n)
	printf "%-28s %12s %12s %7.2fx %s (%.2fx to %.2fx)\n",
	    "  SSSE3 tier against SSE2", "", "", mr, "> 1.1x keeps the SSSE3 tier", lo, hi
	mr = stats(r3, n)
	printf "%-28s %12s %12s %7.2fx %s (%.2fx to %.2fx)\n",
	    "  AVX2 tier against SSSE3", "", "", mr, "(no target)", lo, hi
}'

# the room a load takes: the store's blocks (a record of 36 bytes and six
# endpoint entries of 8 a box) and all the address space the load added,
# for 1M boxes and for two boxes the first with 300 MB of blanks on its
# line, which the reader holds whole
build/bench/varok load "$tmp/big" | awk '{
	printf "%-28s %7.1fB/box %7.1fB/box %7.2fx %s\n", "  room, store / needed",
	    $6 / $2, 84, $6 / $2 / 84, "<= 2x"
	printf "%-28s %7.1fB/box %12s %8s %s\n", "  address space added",
	    $8 * 1024 / $2, "", "", "<= 2x the store" }'
rm -f "$tmp/big"
{
	printf '1 2 3 4 5 6'
	head -c 300000000 /dev/zero | tr '\0' ' '
	printf '\n7 8 9 10 11 12\n'
} >"$tmp/long"
build/bench/varok load "$tmp/long" | awk '{
	printf "%-28s %7.1fB/box %12s %8s %s\n", "load, a 300 MB line: store",
	    $6 / $2, "", "", "two boxes, 16 records room"
	printf "%-28s %10.1fMB %12s %8s %s\n", "  address space added",
	    $8 / 1024, "", "", "< 2x the line (held whole)" }'
