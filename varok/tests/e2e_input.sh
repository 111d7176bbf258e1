#!/bin/sh
# varok's keys and mouse as a person uses them, in an X server of its own
# (Xvfb): held keys walk and turn, 1 switches the camera, u runs and stops
# the band, 2D view keys and a drag leave the 3D picture alone, Escape
# quits while a key is held and while the band runs, an idle viewer uses
# little CPU, and with a million boxes Escape, the window's close and
# SIGTERM end the viewer at once, also in the middle of a frame build.
. tools/testlib.sh
. tools/xvfb.sh
. varok/tests/e2e_lib.sh
e2e_begin

# start: the viewer in the scene folder, its window focused; sets pid, win
start() {
	run_varok "$tmp/scene"
	[ -n "$win" ] && xdotool windowfocus --sync "$win" 2>/dev/null
	settled first >/dev/null
}

# settled NAME: a screenshot NAME.ppm once two in a row agree (3 s at most)
settled() {
	[ -n "$win" ] || return 1	# import without a window waits for a click
	timeout 20 import -window "$win" "ppm:$tmp/$1.ppm" 2>/dev/null
	i=0
	while [ $i -lt 30 ]; do
		sleep 0.1
		timeout 20 import -window "$win" "ppm:$tmp/$1.next.ppm" 2>/dev/null
		if [ "$(differ "$1" "$1.next")" = 0 ]; then
			return 0
		fi
		mv "$tmp/$1.next.ppm" "$tmp/$1.ppm"
		i=$((i + 1))
	done
	return 1
}

shot() {
	[ -n "$win" ] || return 1
	timeout 20 import -window "$win" "ppm:$tmp/$1.ppm" 2>/dev/null
}

# differ A B: the number of pixels that differ between two screenshots
differ() {
	compare -metric AE "$tmp/$1.ppm" "$tmp/$2.ppm" null: 2>&1 | cut -d' ' -f1
}

same_pic() { [ "$(differ "$1" "$2")" = 0 ]; }
other_pic() { d=$(differ "$1" "$2"); [ -n "$d" ] && [ "$d" != 0 ]; }

alive() { kill -0 "$pid" 2>/dev/null; }

# cpu: user and system time of the viewer so far, in clock ticks
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

if ! start_x "$tmp/xvfb.log"; then
	fail "no X server could be started (Xvfb)"
	summary
	exit
fi

mkdir "$tmp/scene"
cat >"$tmp/scene/rand_objs_1-l" <<'EOF'
3 3 0 4 6 4
13 2 0 16 4 2
8 3 0 9 5 1
3 8 0 6 10 4
-6 -4 0 -2 -1 3
EOF

# --- held keys, key 1, the 2D view keys and a drag
start
check "window found and showing" test -n "$win"
shot start

# an arrow held turns the view, and it stops turning on release; half a
# second to the right brings the band into view
xdotool keydown Right
sleep 0.25
shot turning
sleep 0.25
xdotool keyup Right
settled turned
check "Right held: the picture turns" other_pic start turning
check "Right held longer: it goes on turning" other_pic turning turned
sleep 0.3
shot later
check "Right released: the picture stands still" same_pic turned later

# a walking key held moves the viewer
xdotool keydown 4
sleep 0.2
xdotool keyup 4
settled walked
check "4 held: the viewer walks back" other_pic turned walked

# 1 switches to the first-person view and back
xdotool key 1
settled person
check "1: the first-person view differs" other_pic walked person
xdotool key 1
settled trailing
check "1 again: the trailing view is back" same_pic walked trailing

# zoom and centre keys and a left drag change the 2D view only: the box
# scene stays as it was, and no drag preview stays behind (Ctrl+arrows
# page the 2D view too, but also turn the camera while they are down)
xdotool key equal equal minus z y c n
xdotool mousemove --window "$win" 100 100 mousedown 1
for x in 110 120 130 140 150 160 170 180 190 200 210 220 230 240 250; do
	xdotool mousemove --window "$win" $x 140
done
xdotool mouseup 1
xdotool mousemove --window "$win" 300 300 click 2 click 3
settled viewkeys
check "2D view keys and a drag: still running" alive
check "2D view keys and a drag: the same 3D picture" same_pic trailing viewkeys

# u runs the band, u again stops it
xdotool key u
sleep 0.3
shot band1
sleep 0.3
shot band2
check "u: the band moves between two screenshots" other_pic band1 band2
xdotool key u
settled stopped
sleep 0.3
shot stopped2
check "u again: the band stands still" same_pic stopped stopped2

# idle: no input, so the loop sleeps; then the animation runs unslowed
sleep 0.3
c0=$(cpu)
sleep 3
c1=$(cpu)
idle=$((c1 - c0))
xdotool key u
sleep 0.3
c0=$(cpu)
sleep 3
c1=$(cpu)
busy=$((c1 - c0))
hz=$(getconf CLK_TCK)
echo "cpu over 3 s: idle $idle, animating $busy ticks of $hz per s"
check "idle: under 15% of a core" test "$idle" -lt $((3 * hz * 15 / 100))
check "animating: the loop does not sleep (over 25% of a core)" \
	test "$busy" -gt $((3 * hz * 25 / 100))

# Escape while the band runs
xdotool key Escape
wait_exit
check "Escape while animating ends with status 0" test $? -eq 0
same "$tmp/scene/out" "$tmp/amax" "only the amax line on standard output"
same "$tmp/scene/err" "$tmp/empty" "nothing on standard error"

# --- Escape while a movement key is held
start
xdotool keydown 2
sleep 0.3
xdotool key Escape
wait_exit
rc=$?
xdotool keyup 2
check "Escape while 2 is held ends with status 0" test $rc -eq 0

# --- Escape while an arrow is held and the band runs
start
xdotool key u keydown Left
sleep 0.3
xdotool key Escape
wait_exit
rc=$?
xdotool keyup Left
check "Escape while turning and animating ends with status 0" test $rc -eq 0
same "$tmp/scene/err" "$tmp/empty" "nothing on standard error at the end"

# --- a million boxes: a frame build takes seconds, a quit does not wait
#     for it.  Each quit is sent once the first frame shows (Escape comes
#     behind =, which asks for a new frame) and while the first frame is
#     being built; the time is taken from the moment it is sent.
mkdir "$tmp/big"
"$root/tools/mkboxes" 1000000 >"$tmp/big/rand_objs_1-l"

# shown: the first frame is on the screen (its grey corner), 60 s at most
shown() {
	end=$(( $(date +%s) + 60 ))
	while [ "$(date +%s)" -lt "$end" ]; do
		timeout 10 import -window "$win" -depth 8 "ppm:$tmp/big.ppm" 2>/dev/null &&
			python3 "$root/varok/tests/e2e_scene.py" bg "$tmp/big.ppm" 2 2 &&
			return 0
		sleep 0.2
	done
	return 1
}

# building: the first frame build has begun (the amax line is printed
# before its boxes are drawn), 20 s at most
building() {
	wait_for "$tmp/big/out" && sleep 0.3
}

# big_quit QUIT WHEN: QUIT (escape, close or term) sent to a viewer of
# the million boxes WHEN (shown or building); secs from the sending to
# the end, rc the exit status
big_quit() {
	secs=99
	rc=99
	run_varok "$tmp/big"
	[ -n "$win" ] || return
	"$2" || return
	if [ "$1-$2" = escape-shown ]; then
		quit_timed escape equal Escape
	else
		quit_timed "$1"
	fi
	echo "million boxes, $1 when $2: status $rc after $secs s"
}

for q in escape close term; do
	for w in shown building; do
		big_quit $q $w
		check "million boxes, $q when $w: status 0" test "$rc" -eq 0
		check "million boxes, $q when $w: the end within 1 s" \
			awk -v s="$secs" 'BEGIN { exit !(s < 1) }'
		same "$tmp/big/out" "$tmp/amax" "million boxes, $q when $w: only the amax line"
		same "$tmp/big/err" "$tmp/empty" "million boxes, $q when $w: nothing on standard error"
	done
done

summary
