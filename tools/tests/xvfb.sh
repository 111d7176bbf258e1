#!/bin/sh
# tools/xvfb.sh: scripts that start an X server at the same moment, beside
# servers others start then (with a display number of their own choosing
# or the first free one), get a display each, served by a server of their
# own; the server takes a new client at once after the last one has gone
# (a server that resets itself then refuses clients for a while on a
# loaded machine); stop_x leaves nothing running; a Ctrl-C ends the script
# and its server; "run" gives a command a server for its run; and nothing
# else in the tree starts a server.
. tools/testlib.sh
root=$(pwd)
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
n=4

# serves PID DISPLAY: process PID listens on the display's sockets, the
# path and the abstract one (every listening socket of that name is PID's)
serves() {
	_in=$(awk -v a="@/tmp/.X11-unix/X$2" -v p="/tmp/.X11-unix/X$2" \
		'($NF == a || $NF == p) && $6 == "01" { print $7 }' /proc/net/unix)
	[ -n "$_in" ] || return 1
	_fds=$(ls -l "/proc/$1/fd" 2>/dev/null)
	for _i in $_in; do
		case $_fds in *"socket:[$_i]"*) ;; *) return 1 ;; esac
	done
}

# stale DISPLAY: the display's socket is left with no server listening on
# it (another run's server may have taken the display again since)
stale() {
	[ -e "/tmp/.X11-unix/X$1" ] &&
		! awk -v p="/tmp/.X11-unix/X$1" '$NF == p && $6 == "01" { f = 1 } END { exit !f }' \
			/proc/net/unix
}

# live PID...: one of the processes has not ended; ended PID...: none
live() {
	ps -o stat= -p "$(echo "$@" | tr ' ' ',')" | grep -qv '^Z'
}
ended() { ! live "$@"; }

# one.sh I: starts a server, says which ($t/I.up: display, own pid,
# whether the server answers three clients one after the other), holds it
# until $t/go shows (10 s at most), then stops it
cat >"$t/one.sh" <<'ONE'
. tools/xvfb.sh
t=$(dirname "$0")
if start_x "$t/$1.log"; then
	answers=yes
	for k in 1 2 3; do
		xwininfo -root -display "$DISPLAY" >/dev/null 2>&1 || answers=no
	done
	echo "${DISPLAY#:} $xpid $answers" >"$t/$1.up.new"
else
	echo "none" >"$t/$1.up.new"
fi
mv "$t/$1.up.new" "$t/$1.up"
i=0
while [ ! -e "$t/go" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
stop_x
ONE

# at the same moment: the scripts, two servers on the first free display
# (-displayfd, no lock file) and one on a number of its own
foreign=""
for i in 1 2; do
	Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp 3>"$t/f$i.dpy" >/dev/null 2>&1 &
	foreign="$foreign $!"
done
fixed=$((300 + $$ % 200))
Xvfb :$fixed -screen 0 64x64x24 -nolisten tcp >/dev/null 2>&1 &
foreign="$foreign $!"
pids=""
for i in $(seq 1 $n); do
	sh "$t/one.sh" "$i" &
	pids="$pids $!"
done
i=0
while [ "$(ls "$t" | grep -c '\.up$')" -lt $n ] && [ $i -lt 400 ]; do
	sleep 0.05
	i=$((i + 1))
done
cat "$t"/*.up >"$t/all" 2>/dev/null
served=yes
while read -r d p _; do
	serves "$p" "$d" || served=no
done <"$t/all"
: >"$t/go"
# shellcheck disable=SC2086
wait $pids

check "every script got a display" [ "$(grep -c '^[0-9]' "$t/all")" -eq $n ]
check "no display shared" [ "$(cut -d' ' -f1 "$t/all" | sort -u | wc -l)" -eq $n ]
check "each display served by the script's own server" [ $served = yes ]
check "no script took the display of a server started beside it" \
	[ -z "$(cut -d' ' -f1 "$t/all" | grep -x -e "$fixed" -e "$(cat "$t/f1.dpy")" -e "$(cat "$t/f2.dpy")")" ]
check "each display answers every client" [ "$(grep -c ' yes$' "$t/all")" -eq $n ]
stopped() {
	while read -r d p _; do
		live "$p" && return 1
		stale "$d" && return 1
	done <"$t/all"
	return 0
}
check "stop_x: the servers ended, their sockets gone" stopped
# what each script saw: display, server pid, answers
sed 's/^/  /' "$t/all"
# shellcheck disable=SC2086
kill $foreign
# shellcheck disable=SC2086
wait $foreign

# Ctrl-C (or SIGTERM, SIGHUP) on a script that has a server and a program
# in the background (which ignores SIGINT, as the viewer under test does):
# the script ends through its EXIT trap, which ends both, and its runtime
# folder is gone from its TMPDIR
cat >"$t/held.sh" <<'HELD'
. tools/xvfb.sh
t=$(dirname "$0")
child=""
trap '[ -z "$child" ] || kill "$child" 2>/dev/null; stop_x' EXIT
start_x "$t/held.log" || exit 1
sleep 300 &
child=$!
echo "$$ $xpid $child" >"$t/held.pids"
while :; do sleep 0.05; done
HELD
mkdir "$t/held.tmp"
for sig in INT TERM HUP; do
	rm -f "$t/held.pids"
	TMPDIR=$t/held.tmp env --default-signal=INT setsid sh "$t/held.sh" &
	p=$!
	i=0
	while [ ! -s "$t/held.pids" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
	pp=$(cat "$t/held.pids")
	kill -$sig "-$p"
	i=0
	# shellcheck disable=SC2086
	while [ $i -lt 40 ] && live $pp; do sleep 0.05; i=$((i + 1)); done
	# shellcheck disable=SC2086
	check "SIG$sig to the script's group: it, its server and its program end within 2 s" \
		ended $pp
	check "SIG$sig to the script's group: nothing left in its TMPDIR" \
		[ -z "$(ls -A "$t/held.tmp")" ]
	# shellcheck disable=SC2086
	kill $pp 2>/dev/null
	rm -rf "$t/held.tmp"/*
	wait $p
done

# run: the command on a server of its own, with the screen asked for,
# its standard input and its status; the server gone after it
cat >"$t/cmd.sh" <<'CMD'
echo "$DISPLAY $XVFB_SH_DISPLAY"
echo "server $(pgrep -P "$PPID" -x Xvfb)"
xdpyinfo | grep -o 'dimensions: *[0-9x]*'
cat
exit 3
CMD
echo "from stdin" | sh tools/xvfb.sh run -s 640x480x24 sh "$t/cmd.sh" >"$t/run.out" 2>&1
rc=$?
d=$(head -n 1 "$t/run.out" | cut -d' ' -f1)
check "run: DISPLAY given, and named in XVFB_SH_DISPLAY" \
	[ -n "$d" ] && [ "$(head -n 1 "$t/run.out")" = "$d $d" ]
check "run: the screen asked for" grep -q "^dimensions: *640x480$" "$t/run.out"
check "run: the command's standard input" grep -q "^from stdin$" "$t/run.out"
check "run: the command's status" [ $rc -eq 3 ]
xp=$(sed -n 's/^server //p' "$t/run.out")
check "run: the server ended with the command" [ -n "$xp" ] && ended "$xp" && ! stale "${d#:}"
sh tools/xvfb.sh run >"$t/run.out" 2>&1
rc=$?
check "run without a command: usage, status 2" [ $rc -eq 2 ] && grep -q "^usage: " "$t/run.out"
sed 's/^/  /' "$t/run.out"

# tools/xvfb.sh is the one way the tree starts a server (xvfb-run in the
# main job's suite is what its message tells a user to run)
(cd "$root" && grep -rnIE --exclude-dir=.git --exclude-dir=build \
	'(^|[[:space:]"'\''(])Xvfb([[:space:]]+[-:]|["'\''],)' . |
	grep -v -e '^\./tools/xvfb\.sh:' -e '^\./tools/tests/xvfb\.sh:') >"$t/starters" 2>&1
check "no other script of the tree starts Xvfb" [ ! -s "$t/starters" ]
sed 's/^/  /' "$t/starters"
summary
