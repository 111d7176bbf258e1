#!/bin/sh
# The README's pictures, made again from the programs as they draw now
# ("make screenshots"), on an Xvfb server of its own:
#   doc/varok.png        varok on the bundled scene, as it starts
#   doc/varok-right.png  the same after turning right for a moment: the
#                        ring, the axes and the band
#   doc/pairview.png     pairview in pairhost on the sample pair, after a
#                        click on a cell of the first grid
# Each picture is taken once the window has stopped changing.  The PNGs
# carry no time stamps, so a drawing that did not change gives the same
# files.
set -eu
. tools/xvfb.sh
out=${1:-doc}
mkdir -p "$out"
tmp=$(mktemp -d)
pid=""
cleanup() {
	[ -z "$pid" ] || kill "$pid" 2>/dev/null || :
	stop_x
	wait 2>/dev/null || :
	rm -rf "$tmp"
}
trap cleanup EXIT

# an X server of its own, tall enough for pairhost's window
if ! start_x "$tmp/xvfb.log" 1280x2048x24; then
	cat "$tmp/xvfb.log" >&2
	echo "screenshots: no X server could be started" >&2
	exit 1
fi

# window NAME: the id of the visible window titled NAME (20 s at most)
window() {
	i=0
	while [ $i -lt 400 ]; do
		w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
		[ -n "$w" ] && { echo "$w"; return 0; }
		sleep 0.05
		i=$((i + 1))
	done
	echo "screenshots: no window $1" >&2
	return 1
}

# shot WINDOW FILE: the window's picture once two in a row are the same
shot() {
	import -window "$1" -depth 8 "ppm:$tmp/a.ppm"
	i=0
	while [ $i -lt 50 ]; do
		sleep 0.2
		import -window "$1" -depth 8 "ppm:$tmp/b.ppm"
		cmp -s "$tmp/a.ppm" "$tmp/b.ppm" && break
		mv "$tmp/b.ppm" "$tmp/a.ppm"
		i=$((i + 1))
	done
	convert "$tmp/a.ppm" -strip -define png:exclude-chunks=date,time "png:$2"
	echo "$2"
}

# varok in the bundled scene's folder, as the main job starts it
root=$(pwd)
(cd varok/sample && exec "$root/build/varok" >/dev/null 2>&1) &
pid=$!
win=$(window varok)
shot "$win" "$out/varok.png"
# about 20 steps of 4 degrees: the ring, the axes and the band lie to
# the right of the start view
xdotool keydown --window "$win" Right
sleep 0.45
xdotool keyup --window "$win" Right
shot "$win" "$out/varok-right.png"
kill "$pid"
wait "$pid" || :
pid=""

# pairview in pairhost at 0.4 window pixels a view unit; the click lands
# on the cell of the byte 29 in the first grid
build/pairhost -z 0.4 build/pairview build/pair1.png build/pair2.png >/dev/null 2>&1 &
pid=$!
win=$(window pairview)
shot "$win" "$tmp/before.png" >/dev/null
xdotool mousemove --window "$win" 120 600 click 1
shot "$win" "$out/pairview.png"
kill "$pid"
wait "$pid" || :
pid=""
