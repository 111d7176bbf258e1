#!/bin/sh
# varok under load: a scene of many long lines is drawn whole in bounded
# memory, and a quit is not kept waiting behind a burst of mouse motion
# while the band runs (an X server of its own, Xvfb).
. tools/testlib.sh
. tools/xvfb.sh
. varok/tests/e2e_lib.sh
e2e_begin

printf 'amax 0.768660 0.749315\n' >"$tmp/amax"
: >"$tmp/empty"

# wait_for FILE: FILE has a line (20 s at most)
wait_for() {
	i=0
	while [ ! -s "$1" ] && [ $i -lt 400 ]; do
		sleep 0.05
		i=$((i + 1))
	done
}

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
if ! start_x $((100 + $$ % 100)) "$tmp/xvfb.log"; then
	fail "no X server could be started (Xvfb)"
	summary
	exit
fi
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
