# Shell helpers for varok's end-to-end scripts: source it (after
# tools/xvfb.sh) from the project root and call e2e_begin; the viewer
# under test runs as $pid, its window is $win.

# e2e_begin: root is the project root, tmp a scratch folder holding amax
# (the line the viewer prints at the start) and empty (no bytes); on exit
# the viewer and the helpers in e2e_pids are killed, the X server stopped
# and tmp removed (VAROK_E2E_KEEP=DIR keeps the screenshots and outputs
# there first)
e2e_begin() {
	root=$(pwd)
	tmp=$(mktemp -d)
	pid=""
	e2e_pids=""
	trap e2e_end EXIT
	printf 'amax 0.768660 0.749315\n' >"$tmp/amax"
	: >"$tmp/empty"
}

e2e_end() {
	[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
	for p in $e2e_pids; do
		kill -KILL "$p" 2>/dev/null
	done
	stop_x
	[ -n "$VAROK_E2E_KEEP" ] && cp -r "$tmp"/. "$VAROK_E2E_KEEP"/
	rm -rf "$tmp"
}

# run_varok DIR: starts the viewer in DIR (output in DIR/out and
# DIR/err) with SIGINT at its default, as a terminal starts it (a script
# starts its background jobs with SIGINT ignored); sets pid and win.  On
# a heavily loaded machine the X server can refuse a connection now and
# then; a viewer that reports it could not reach the server at all is
# started again (three tries).
run_varok() {
	for try in 1 2 3; do
		(cd "$1" && exec env --default-signal=INT "$root/build/varok" >out 2>err) &
		pid=$!
		find_win "$1/out"
		[ -n "$win" ] && return 0
		grep -q '^SDL_CreateWindow failed: x11 not available' "$1/out" 2>/dev/null || return 0
		kill -KILL "$pid" 2>/dev/null
		wait "$pid" 2>/dev/null
		pid=""
	done
}

# find_win [OUT]: the viewer's visible window in win, empty if none shows
# in 20 s (a loaded machine can take that long to start it) or the
# viewer's output OUT says it has no window
find_win() {
	win=""
	i=0
	while [ -z "$win" ] && [ $i -lt 400 ]; do
		win=$(xdotool search --onlyvisible --name '^varok$' 2>/dev/null | head -n 1)
		[ -n "$1" ] && grep -q '^SDL_CreateWindow failed' "$1" 2>/dev/null && break
		[ -z "$win" ] && sleep 0.05
		i=$((i + 1))
	done
}

# gone_win: waits (5 s at most) until the server lists no viewer window,
# so that the next find_win cannot take the window of one that ended (the
# server may give the next client the same window id)
gone_win() {
	i=0
	while [ $i -lt 100 ] &&
		xdotool search --onlyvisible --name '^varok$' >/dev/null 2>&1; do
		sleep 0.05
		i=$((i + 1))
	done
}

# wait_exit: the viewer's exit status, or 99 if it does not end in 15 s
wait_exit() {
	i=0
	while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do
		sleep 0.05
		i=$((i + 1))
	done
	if kill -0 "$pid" 2>/dev/null; then
		kill -KILL "$pid"
		wait "$pid" 2>/dev/null
		pid=""
		return 99
	fi
	wait "$pid"
	rc=$?
	pid=""
	gone_win
	return $rc
}

# idle PID: waits (60 s at most) until process PID has used under two
# clock ticks of CPU in a fifth of a second, as the loop does once the
# frame it was building is done; false if that does not come
idle() {
	i=0
	last=""
	while [ $i -lt 300 ]; do
		now=$(awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null) || return 1
		[ -n "$last" ] && [ $((now - last)) -lt 2 ] && return 0
		last=$now
		sleep 0.2
		i=$((i + 1))
	done
	return 1
}

# wait_for FILE: FILE has a line (20 s at most); true if it has
wait_for() {
	i=0
	while [ ! -s "$1" ] && [ $i -lt 400 ]; do
		sleep 0.05
		i=$((i + 1))
	done
	[ -s "$1" ]
}

# shown_shot NAME: a screenshot NAME.ppm of the window once its frame shows
# (the corner pixel has the background grey), while the viewer runs
shown_shot() {
	[ -n "$win" ] || return 1
	end=$(( $(date +%s) + 60 ))
	while [ "$(date +%s)" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
		timeout 10 import -window "$win" -depth 8 "ppm:$tmp/$1.ppm" 2>/dev/null &&
			python3 "$root/varok/tests/e2e_scene.py" bg "$tmp/$1.ppm" 2 2 \
			2>/dev/null && return 0
		sleep 0.05
	done
	rm -f "$tmp/$1.ppm"
	return 1
}

# quit_timed QUIT [KEY...]: sends QUIT to the viewer $pid, whose window is
# $win: escape (the keys KEY, Escape if none given, to the focused
# window), close (the window's close request), term or int (the signal);
# waits (15 s at most) for its end.  secs: the seconds from the sending
# to the end; rc: the exit status (99 if it did not end)
quit_timed() {
	q=$1
	shift
	[ "$q" = escape ] && xdotool windowfocus --sync "$win" 2>/dev/null
	[ $# -gt 0 ] || set -- Escape
	t0=$(date +%s.%N)
	case $q in
	escape) xdotool key "$@" ;;
	# the close is timed from the moment the helper has sent it
	close) t0=$(python3 "$root/varok/tests/e2e_scene.py" close "$win" stamp) ;;
	term) kill -TERM "$pid" ;;
	int) kill -INT "$pid" ;;
	esac
	[ -n "$t0" ] || t0=0
	i=0
	while kill -0 "$pid" 2>/dev/null && [ $i -lt 1500 ]; do
		sleep 0.01
		i=$((i + 1))
	done
	secs=$(echo "$t0 $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
	wait_exit
	rc=$?
}
