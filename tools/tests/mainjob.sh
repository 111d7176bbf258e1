#!/bin/sh
# tools/run.sh, behind "make run" and "make pairdemo": with no display,
# or one that does not answer, one line says so and the status is 1; under
# the xvfb-run that line suggests, the main job starts varok in the
# bundled scene's folder and the pair demo starts pairhost with pairview.
. tools/testlib.sh
t=$(mktemp -d)
mute_pid=""
pids=""		# what under_x started and has not seen end
cleanup() {
	for p in $mute_pid $pids; do kill -KILL "$p" 2>/dev/null; done
	wait 2>/dev/null
	rm -rf "$t"
}
trap cleanup EXIT
unset WAYLAND_DISPLAY

# a server that takes connections and never answers them, as a display on
# a host that hangs does
python3 -c '
import socket, sys, time
s = socket.socket()
for n in range(4000, 4100):
    try:
        s.bind(("127.0.0.1", 6000 + n))
        break
    except OSError:
        pass
s.listen(8)
print(n, flush=True)
held = []
end = time.time() + 120
while time.time() < end:
    s.settimeout(end - time.time())
    try:
        held.append(s.accept())
    except OSError:
        break
' >"$t/mute" &
mute_pid=$!
i=0
while [ ! -s "$t/mute" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
mute=127.0.0.1:$(cat "$t/mute")

# a display number nobody serves
n=4999
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done

absent() { ! grep -q "$1" "$2"; }

# refused JOB NAME WHY ENV...: run.sh JOB with the environment changed as
# given ends with status 1 and one line on standard error, which says
# what is missing (WHY) and gives the xvfb-run command
refused() {
	job=$1 name="$1: $2" why=$3; shift 3
	env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 20 sh tools/run.sh "$job" \
		>"$t/out" 2>"$t/err"
	rc=$?
	check "$name: ends by itself" [ "$rc" -ne 124 ]
	check "$name: status 1" [ "$rc" -eq 1 ]
	check "$name: nothing on standard output" [ ! -s "$t/out" ]
	check "$name: one line on standard error" [ "$(wc -l <"$t/err")" -eq 1 ]
	check "$name: says a display is needed, and why" \
		grep -qF "make $job: needs a display ($why); " "$t/err"
	check "$name: says how to get one" grep -q "xvfb-run -a make $job\$" "$t/err"
	[ -s "$t/err" ] && echo "  $name: $(cat "$t/err")"
}
for job in run pairdemo; do
	refused "$job" "no display set" "neither DISPLAY nor WAYLAND_DISPLAY is set"
	refused "$job" "DISPLAY nobody serves" "DISPLAY=:$n does not answer" DISPLAY=:$n
	refused "$job" "DISPLAY that hangs" "DISPLAY=$mute does not answer" DISPLAY="$mute"
	refused "$job" "WAYLAND_DISPLAY without a socket" "WAYLAND_DISPLAY=wayland-$n does not answer" \
		WAYLAND_DISPLAY=wayland-$n XDG_RUNTIME_DIR="$t"
done

# under_x JOB WINDOW: run.sh JOB under "xvfb-run -a" (three tries if its
# server could not start), until a window named WINDOW shows; then the
# program is ended with SIGTERM, and xvfb-run stops its server.  Sets
# win, cwd (of the program), out (its output) and ended (xvfb-run ended
# by itself within 10 s of that).
under_x() {
	win="" cwd="" ended=""
	out=$t/$1.out
	for _ in 1 2 3; do
		rm -f "$t/info"
		env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 xvfb-run -a sh -c \
			'echo "$$ $DISPLAY $XAUTHORITY" >"$0.tmp" && mv "$0.tmp" "$0" &&
			exec sh tools/run.sh "$1"' "$t/info" "$1" >"$out" 2>&1 &
		xr=$!
		pids=$xr
		i=0
		while [ ! -s "$t/info" ] && kill -0 $xr 2>/dev/null && [ $i -lt 400 ]; do
			sleep 0.05
			i=$((i + 1))
		done
		[ -s "$t/info" ] && break
		wait $xr
		pids=""
		grep -q 'Xvfb failed to start' "$out" || break
	done
	[ -s "$t/info" ] || return
	read -r pid dpy xauth <"$t/info"
	pids="$pid $xr"
	i=0
	while [ -z "$win" ] && kill -0 "$pid" 2>/dev/null && [ $i -lt 400 ]; do
		win=$(DISPLAY=$dpy XAUTHORITY=$xauth xdotool search --onlyvisible --name "^$2\$" 2>/dev/null)
		[ -z "$win" ] && sleep 0.05
		i=$((i + 1))
	done
	cwd=$(readlink "/proc/$pid/cwd")
	kill -TERM "$pid" 2>/dev/null
	i=0
	while kill -0 $xr 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
	kill -0 $xr 2>/dev/null && return
	wait $xr
	pids=""
	ended=1
}

under_x run varok
check "run under xvfb-run: the varok window shows" [ -n "$win" ]
check "run under xvfb-run: varok runs in the bundled scene's folder" \
	[ "$cwd" = "$(cd varok/sample && pwd -P)" ]
check "run under xvfb-run: the ARM self-test ran first" grep -q '^== vectest' "$out"
check "run under xvfb-run: the numeric demo ran" grep -q '^== zozaravi' "$out"
check "run under xvfb-run: no word of a missing display" absent 'needs a display' "$out"
check "run under xvfb-run: xvfb-run ends when varok does" [ -n "$ended" ]
[ -n "$win" ] || cat "$out"

under_x pairdemo pairview
check "pairdemo under xvfb-run: the pairview window shows" [ -n "$win" ]
check "pairdemo under xvfb-run: no word of a missing display" absent 'needs a display' "$out"
check "pairdemo under xvfb-run: xvfb-run ends when pairhost does" [ -n "$ended" ]
[ -n "$win" ] || cat "$out"
summary
