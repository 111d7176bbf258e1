# Shell helpers for varok's end-to-end scripts: source it and set root
# to the project root; the viewer under test runs as $pid, its window is
# $win.

# run_varok DIR: starts the viewer in DIR (output in DIR/out and
# DIR/err); sets pid and win
run_varok() {
	(cd "$1" && exec "$root/build/varok" >out 2>err) &
	pid=$!
	find_win
}

# find_win: the viewer's window in win, empty if none shows in 5 s
find_win() {
	win=""
	i=0
	while [ -z "$win" ] && [ $i -lt 100 ]; do
		win=$(xdotool search --name '^varok$' 2>/dev/null | head -n 1)
		[ -z "$win" ] && sleep 0.05
		i=$((i + 1))
	done
}

# wait_exit: the viewer's exit status, or 99 if it does not end in 5 s
wait_exit() {
	i=0
	while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do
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
	return $rc
}
