# Shell helper for the tests that need an X server: source it, then
# "start_x BASE LOG" starts an Xvfb of 1280x1024x24 on the first free
# display from BASE on, waits until it answers and exports DISPLAY; its
# pid is in xpid, for "stop_x".  Scripts running at once get a display
# each, never a shared one, even when they start from the same BASE.  The
# server does not reset when its last client goes: one that resets takes
# no new client for a while, long enough on a loaded machine for the next
# program of a test to find no server.
# SDL programs started from the script use that server's X11 driver and a
# private runtime folder, whatever the session around the tests provides.
xpid=""
SDL_VIDEODRIVER=x11
export SDL_VIDEODRIVER
xdg_own=""
if [ -z "$XDG_RUNTIME_DIR" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
	xdg_own=$(mktemp -d)
	XDG_RUNTIME_DIR=$xdg_own
	export XDG_RUNTIME_DIR
fi

start_x() {
	n=$1
	for try in $(seq 1 40); do
		if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
			Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >"$2" 2>&1 &
			xpid=$!
			i=0
			while [ $i -lt 200 ] && kill -0 "$xpid" 2>/dev/null; do
				# The display is ours once the server answers and the
				# lock holds its pid.  Two scripts may pick the same free
				# number at once: the server holds the lock or gives up,
				# and the one that gave up must not take the other's.
				if [ "$(tr -d ' \n' 2>/dev/null </tmp/.X$n-lock)" = "$xpid" ] &&
				    xwininfo -root -display :$n >/dev/null 2>&1; then
					DISPLAY=:$n
					export DISPLAY
					return 0
				fi
				sleep 0.05
				i=$((i + 1))
			done
			kill "$xpid" 2>/dev/null
			wait "$xpid" 2>/dev/null
			xpid=""
		fi
		n=$((n + 1))
	done
	return 1
}

stop_x() {
	[ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
	xpid=""
	[ -n "$xdg_own" ] && rm -rf "$xdg_own"
	xdg_own=""
}
