# The one way this tree starts an X server (Xvfb), for the tests that need
# one and for the README's pictures.
#
# Sourced: "start_x LOG [SCREEN]" starts a server with one screen of SCREEN
# (WIDTHxHEIGHTxDEPTH, 1280x1024x24 if not given), its output in LOG, waits
# until it answers and exports DISPLAY; its pid is in xpid, for "stop_x".
#
# As a command: "sh tools/xvfb.sh run [-s SCREEN] COMMAND [ARG...]" runs
# COMMAND with DISPLAY on a server of its own (XVFB_SH_DISPLAY names it
# too), stops the server once COMMAND has ended and ends with COMMAND's
# status.
#
# The server takes the first display that no server listens on and says
# which once it listens there (-displayfd), so servers started at the same
# moment, by this helper or by anything else, never share a display and
# no script takes another's.  It does not reset when its last client goes:
# one that resets takes no new client for a while, long enough on a loaded
# machine for the next program of a test to find no server.
#
# SDL programs started from the script use that server's X11 driver and a
# private runtime folder, whatever the session around the tests provides.
# From start_x on, SIGINT, SIGTERM and SIGHUP end the script through its
# EXIT trap (which should call stop_x): a server started in the background
# ignores SIGINT, and would outlive a Ctrl-C otherwise.
xpid=""
SDL_VIDEODRIVER=x11
export SDL_VIDEODRIVER
xdg_own=""
if [ -z "${XDG_RUNTIME_DIR-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
	xdg_own=$(mktemp -d)
	XDG_RUNTIME_DIR=$xdg_own
	export XDG_RUNTIME_DIR
fi

start_x() {
	trap 'exit 130' INT
	trap 'exit 143' TERM
	trap 'exit 129' HUP
	_xfd=$(mktemp) || return 1
	for _xtry in 1 2 3; do
		Xvfb -displayfd 3 -screen 0 "${2:-1280x1024x24}" -nolisten tcp -noreset \
			3>"$_xfd" >"$1" 2>&1 &
		xpid=$!
		_xi=0
		while [ $_xi -lt 400 ]; do
			_xn=$(cat "$_xfd")
			if [ -n "$_xn" ] && xwininfo -root -display ":$_xn" >/dev/null 2>&1; then
				DISPLAY=:$_xn
				export DISPLAY
				rm -f "$_xfd"
				return 0
			fi
			case $(ps -o stat= -p "$xpid") in "" | Z*) break ;; esac
			sleep 0.05
			_xi=$((_xi + 1))
		done
		stop_x_server
	done
	rm -f "$_xfd"
	return 1
}

stop_x_server() {
	[ -n "$xpid" ] && kill "$xpid" 2>/dev/null
	[ -n "$xpid" ] && wait "$xpid" 2>/dev/null
	xpid=""
}

stop_x() {
	stop_x_server
	[ -n "$xdg_own" ] && rm -rf "$xdg_own"
	xdg_own=""
}

case $0 in
xvfb.sh | */xvfb.sh)
	if [ "${1-}" = run ]; then
		shift
		_xcmd=""
		_xlog=""
		trap '[ -z "$_xcmd" ] || kill "$_xcmd" 2>/dev/null; stop_x; rm -f "$_xlog"' EXIT
		_xscreen=1280x1024x24
		if [ "${1-}" = -s ] && [ $# -ge 2 ]; then
			_xscreen=$2
			shift 2
		fi
		if [ $# -eq 0 ]; then
			echo "usage: sh tools/xvfb.sh run [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARG...]" >&2
			exit 2
		fi
		_xlog=$(mktemp) || exit 1
		if ! start_x "$_xlog" "$_xscreen"; then
			cat "$_xlog" >&2
			echo "xvfb.sh: no X server could be started" >&2
			exit 1
		fi
		XVFB_SH_DISPLAY=$DISPLAY
		export XVFB_SH_DISPLAY
		# in the background, so that a signal ends the script at once;
		# the command keeps the script's standard input
		exec 3<&0
		"$@" <&3 3<&- &
		_xcmd=$!
		exec 3<&-
		wait "$_xcmd"
		_xrc=$?
		_xcmd=""
		exit $_xrc
	fi ;;
esac
