#!/bin/sh
# varok under load: a scene of many long lines is drawn whole in bounded
# memory, a box file with a line of 300 MB is drawn, and a quit is not
# kept waiting behind a burst of mouse motion while the band runs (an X
# server of its own, Xvfb).
. tools/testlib.sh
. tools/xvfb.sh
. varok/tests/e2e_lib.sh
e2e_begin


# --- 20,000 boxes close to the eye: every line crosses much of the
#     window.  The first frame is drawn whole (no refused draw call) and
#     the peak memory stays far below what queueing it all would take
#     (over 1 GB).  SIGTERM once the frame is drawn ends the process.
mkdir "$tmp/big"
awk 'BEGIN { for (i = 0; i < 20000; i++) print "0 0 0 10 10 10" }' \
	>"$tmp/big/rand_objs_1-l"
(cd "$tmp/big" && SDL_VIDEODRIVER=dummy exec /usr/bin/time -f %M -o rss \
	"$root/build/varok" >out 2>err) &
pid=$!
wait_for "$tmp/big/out"
child=$(awk '{ print $1 }' "/proc/$pid/task/$pid/children")
check "big scene: the first frame is drawn" idle "$child"
kill -TERM "$child"
wait "$pid"
rc=$?
pid=""
check "big scene: SIGTERM ends with status 0" test $rc -eq 0
same "$tmp/big/out" "$tmp/amax" "big scene: only the amax line, no refused draw call"
same "$tmp/big/err" "$tmp/empty" "big scene: nothing on standard error"
kb=$(cat "$tmp/big/rss" 2>/dev/null)
echo "big scene: peak resident memory $kb KB"
check "big scene: peak memory under 100 MB" test "${kb:-999999999}" -lt 102400

# --- the band running over 3,000 boxes, a burst of pointer motion, then
#     a quit: the process ends within a few seconds (a frame build takes
#     a fraction of a second; serving one event per frame build took
#     half a minute)
if ! start_x "$tmp/xvfb.log"; then
	fail "no X server could be started (Xvfb)"
	summary
	exit
fi

# --- two boxes, the first followed on its line by 300 MB of blanks: the
#     line is read whole, as every line is, and the room made for boxes
#     follows the boxes read, not the read buffer the line has grown.
#     Both boxes are drawn: the picture of the same two lines without
#     the blanks.

mkdir "$tmp/two" "$tmp/long"
printf '1 2 3 4 5 6\n7 8 9 10 11 12\n' >"$tmp/two/rand_objs_1-l"
{
	printf '1 2 3 4 5 6'
	head -c 300000000 /dev/zero | tr '\0' ' '
	printf '\n7 8 9 10 11 12\n'
} >"$tmp/long/rand_objs_1-l"
run_varok "$tmp/two"
check "two boxes: frame shown" shown_shot two
kill -TERM "$pid"
wait_exit
run_varok "$tmp/long"
check "a 300 MB line: frame shown" shown_shot long
for b in "1 2 3 4 5 6" "7 8 9 10 11 12"; do
	# shellcheck disable=SC2086
	check "a 300 MB line: box $b drawn" \
		python3 "$root/varok/tests/e2e_scene.py" black "$tmp/long.ppm" 600 520 $b
done
check "a 300 MB line: the picture of the two boxes without it" \
	test "$(compare -metric AE "$tmp/two.ppm" "$tmp/long.ppm" null: 2>&1)" = 0
kill -TERM "$pid" 2>/dev/null
wait_exit
check "a 300 MB line: SIGTERM ends with status 0" test $? -eq 0
same "$tmp/long/out" "$tmp/amax" "a 300 MB line: only the amax line"
same "$tmp/long/err" "$tmp/empty" "a 300 MB line: nothing on standard error"
rm -f "$tmp/long/rand_objs_1-l"

mkdir "$tmp/scene"
"$root/tools/mkboxes" 3000 >"$tmp/scene/rand_objs_1-l"
motions=""
for x in $(seq 100 2 500); do
	motions="$motions mousemove --window WIN $x $((150 + x % 200))"
done

# burst QUIT: the band on, 200 motions, then QUIT (escape or term);
# the seconds from the quit to the exit in secs
burst() {
	run_varok "$tmp/scene"
	[ -n "$win" ] || return 1
	xdotool windowfocus --sync "$win" 2>/dev/null
	xdotool key u
	sleep 0.5
	# shellcheck disable=SC2086
	xdotool $(echo "$motions" | sed "s/WIN/$win/g")
	t0=$(date +%s.%N)
	case $1 in
	escape) xdotool key Escape ;;
	term) kill -TERM "$pid" ;;
	esac
	wait_exit
	rc=$?
	secs=$(echo "$t0 $(date +%s.%N)" | awk '{ printf "%.1f", $2 - $1 }')
	echo "$1 after a burst of motion: status $rc after $secs s"
	return $rc
}

for q in escape term; do
	check "$q after a burst of motion while animating: status 0" burst $q
	check "$q after a burst of motion: the exit within 4 s" \
		awk -v s="$secs" 'BEGIN { exit !(s < 4) }'
	same "$tmp/scene/out" "$tmp/amax" "$q: only the amax line"
done

summary
