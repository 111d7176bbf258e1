#!/bin/sh
# varok as a stranger starts it: with no display (one line and status 1,
# unless a driver was chosen), with standard descriptors closed (they get
# /dev/null, and Escape still quits), and on a box file that does not
# end soon: a pipe with no writer, a writer that pauses, a link to
# /dev/urandom, ten million boxes.  Escape, the window's close, SIGTERM
# and SIGINT end it at once with status 0 while the file is read, and a
# pipe that does end gives the picture the same lines give from a file.
# An X server of its own (Xvfb) for all but the cases without a display.
. tools/testlib.sh
. tools/xvfb.sh
. varok/tests/e2e_lib.sh
e2e_begin

printf '%s\n' "varok: no display to show the window on; start it in a desktop session, or without one under Xvfb: xvfb-run -a varok" >"$tmp/nodisplay"

# --- no display.  A display number no server has: from 77 on, the first
#     with neither socket nor lock.
free=77
while [ -e /tmp/.X11-unix/X$free ] || [ -e /tmp/.X$free-lock ]; do
	free=$((free + 1))
done
mkdir "$tmp/nd"

# nodisplay NAME ENV...: varok started with the changes to its
# environment that env's arguments ENV make, SDL_VIDEODRIVER unset: the
# one line on standard error, nothing on standard output, status 1
nodisplay() {
	name=$1
	shift
	(cd "$tmp/nd" && exec env -u SDL_VIDEODRIVER "$@" \
		timeout -s KILL 10 "$root/build/varok" >out 2>err)
	check "$name: status 1" test $? -eq 1
	same "$tmp/nd/err" "$tmp/nodisplay" "$name: the one line on standard error"
	same "$tmp/nd/out" "$tmp/empty" "$name: nothing on standard output"
}

nodisplay "neither DISPLAY nor WAYLAND_DISPLAY" -u DISPLAY -u WAYLAND_DISPLAY
nodisplay "DISPLAY and WAYLAND_DISPLAY empty" DISPLAY= WAYLAND_DISPLAY=
nodisplay "DISPLAY=:$free, no server there" -u WAYLAND_DISPLAY DISPLAY=:$free

# a driver the user chose is obeyed, though it shows nothing
(cd "$tmp/nd" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen \
	"$root/build/varok" >out 2>err) &
pid=$!
wait_for "$tmp/nd/out"
sleep 0.3
check "SDL_VIDEODRIVER=offscreen without a display: runs" kill -0 "$pid"
kill -TERM "$pid"
wait_exit
check "SDL_VIDEODRIVER=offscreen: SIGTERM ends with status 0" test $? -eq 0
same "$tmp/nd/out" "$tmp/amax" "SDL_VIDEODRIVER=offscreen: the amax line"
same "$tmp/nd/err" "$tmp/empty" "SDL_VIDEODRIVER=offscreen: nothing on standard error"

if ! start_x "$tmp/xvfb.log"; then
	fail "no X server could be started (Xvfb)"
	summary
	exit
fi

# --- closed standard descriptors: each one closed gets /dev/null, open
#     for reading (0) or writing (1, 2), before the connection to the X
#     server can take its number; the viewer works and Escape ends it
mkdir "$tmp/one"
echo "10 2 0 14 5 3" >"$tmp/one/rand_objs_1-l"

# null_fd D: descriptor D of the viewer is /dev/null, open read-only for
# 0 and write-only for 1 and 2
null_fd() {
	[ "$(readlink "/proc/$pid/fd/$1")" = /dev/null ] || return 1
	flags=$(awk '/^flags:/ { print $2 }' "/proc/$pid/fdinfo/$1")
	[ $((0$flags & 3)) -eq $(( $1 == 0 ? 0 : 1 )) ]
}

for closed in 0 1 2 012; do
	case $closed in
	0) (cd "$tmp/one" && exec "$root/build/varok" <&- >out 2>err) & ;;
	1) (cd "$tmp/one" && exec "$root/build/varok" >&- 2>err) & ;;
	2) (cd "$tmp/one" && exec "$root/build/varok" >out 2>&-) & ;;
	012) (cd "$tmp/one" && exec "$root/build/varok" <&- >&- 2>&-) & ;;
	esac
	pid=$!
	find_win
	check "descriptors $closed closed: the window shows" test -n "$win"
	for d in 0 1 2; do
		case $closed in
		*$d*) check "descriptors $closed closed: $d is /dev/null" null_fd $d ;;
		esac
	done
	quit_timed escape
	check "descriptors $closed closed: Escape ends with status 0" test "$rc" -eq 0
done

# --- box files that do not end soon.  Each is the box file of a viewer
#     that gets one quit; the quit is sent once the window shows (and,
#     but for the ten million boxes, the file has been read from a
#     little).  The time is taken from the moment the quit is sent; the
#     reading looks for a quit every few milliseconds, so the end comes
#     well within half a second (the reading of the ten million boxes
#     alone takes seconds).
mkdir "$tmp/fifo" "$tmp/pausing" "$tmp/urandom" "$tmp/huge"
mkfifo "$tmp/fifo/rand_objs_1-l" "$tmp/pausing/rand_objs_1-l"
ln -s /dev/urandom "$tmp/urandom/rand_objs_1-l"
# ten million boxes in hexadecimal, which the loader reads at its
# slowest: seconds of reading
awk 'BEGIN { for (i = 0; i < 1000000; i++)
	printf "0x%x 0x%x 0x%x 0x%x 0x%x 0x%x\n", i % 97, i % 89, i % 7,
		i % 97 + 3, i % 89 + 2, i % 7 + 1 }' >"$tmp/huge/part"
for i in 1 2 3 4 5 6 7 8 9 10; do
	cat "$tmp/huge/part"
done >"$tmp/huge/rand_objs_1-l"
rm "$tmp/huge/part"

# writer DIR: a writer of the pipe in DIR that writes a box and then
# waits (it is ended after the run)
writer() {
	(printf '1 2 3 4 5 6\n' && exec sleep 300) >"$1/rand_objs_1-l" &
	wpid=$!
	e2e_pids="$e2e_pids $wpid"
}

for file in fifo pausing urandom huge; do
	for q in escape close term int; do
		secs=99
		rc=99
		[ $file = pausing ] && writer "$tmp/pausing"
		run_varok "$tmp/$file"
		if [ -n "$win" ]; then
			[ $file = huge ] || sleep 0.3
			quit_timed $q
		fi
		echo "$file, $q: status $rc after $secs s"
		check "$file, $q while the file is read: status 0" test "$rc" -eq 0
		check "$file, $q while the file is read: the end within 0.5 s" \
			awk -v s="$secs" 'BEGIN { exit !(s < 0.5) }'
		same "$tmp/$file/out" "$tmp/amax" "$file, $q: only the amax line"
		same "$tmp/$file/err" "$tmp/empty" "$file, $q: nothing on standard error"
		[ $file = pausing ] && kill "$wpid" 2>/dev/null && wait "$wpid" 2>/dev/null
	done
done
rm -f "$tmp/huge/rand_objs_1-l"

# --- a pipe that ends: the lines it gives, with a pause between them,
#     are drawn as the same lines from a file are

mkdir "$tmp/file"
printf '1 2 3 4 5 6\n7 8 9 10 11 12\n' >"$tmp/file/rand_objs_1-l"
run_varok "$tmp/file"
check "two boxes from a file: frame shown" shown_shot file
kill -TERM "$pid"
wait_exit
(printf '1 2 3 4 5 6\n' && sleep 0.5 && printf '7 8 9 10 11 12\n') \
	>"$tmp/fifo/rand_objs_1-l" &
wpid=$!
e2e_pids="$e2e_pids $wpid"
run_varok "$tmp/fifo"
check "two boxes from a pipe that pauses: frame shown" shown_shot fifo
check "two boxes from a pipe that pauses: the picture of the file" \
	test "$(compare -metric AE "$tmp/file.ppm" "$tmp/fifo.ppm" null: 2>&1)" = 0
kill -TERM "$pid"
wait_exit
check "two boxes from a pipe: SIGTERM ends with status 0" test $? -eq 0
same "$tmp/fifo/out" "$tmp/amax" "two boxes from a pipe: only the amax line"
same "$tmp/fifo/err" "$tmp/empty" "two boxes from a pipe: nothing on standard error"
wait "$wpid" 2>/dev/null

summary
