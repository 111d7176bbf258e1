#!/bin/sh
# The main job: show what the tree builds ("make run").  With the argument
# pairdemo, pairhost running pairview on the sample pair ("make pairdemo").
#
# Both open a window.  Without a display SDL falls back to an off-screen
# driver and the program would run on, showing nothing, so first a
# display must answer: DISPLAY, asked with xwininfo (2 s at most), or the
# socket WAYLAND_DISPLAY names.  Otherwise one line says what is missing
# and how to get it, and the status is 1.
set -e
QEMU_ARM=${QEMU_ARM:-qemu-arm -L /usr/arm-linux-gnueabi}
job=${1:-run}

# x_answers: the X server in DISPLAY takes a connection within 2 s (a
# loaded server may refuse one now and then: three quick tries)
x_answers() {
	command -v xwininfo >/dev/null 2>&1 || return 0	# no way to ask
	for _ in 1 2 3; do
		timeout 2 xwininfo -root >/dev/null 2>&1
		case $? in
		0) return 0 ;;
		124) return 1 ;;
		esac
		sleep 0.1
	done
	return 1
}

wayland_answers() {
	case $WAYLAND_DISPLAY in
	/*) [ -S "$WAYLAND_DISPLAY" ] ;;
	*) [ -n "${XDG_RUNTIME_DIR-}" ] && [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] ;;
	esac
}

need_display() {
	[ -n "${DISPLAY-}" ] && x_answers && return 0
	[ -n "${WAYLAND_DISPLAY-}" ] && wayland_answers && return 0
	if [ -n "${DISPLAY-}" ]; then
		why="DISPLAY=$DISPLAY does not answer"
	elif [ -n "${WAYLAND_DISPLAY-}" ]; then
		why="WAYLAND_DISPLAY=$WAYLAND_DISPLAY does not answer"
	else
		why="neither DISPLAY nor WAYLAND_DISPLAY is set"
	fi
	echo "make $job: needs a display ($why); start it from a desktop session, or under Xvfb: xvfb-run -a make $job" >&2
	exit 1
}

case $job in
run) ;;
pairdemo)
	need_display
	exec build/pairhost build/pairview build/pair1.png build/pair2.png ;;
*)
	echo "usage: run.sh [pairdemo]" >&2
	exit 2 ;;
esac

need_display
echo "== vectest (ARM, under qemu)"
$QEMU_ARM build/vectest
if [ -x build/zozaravi-demo ]; then
	echo "== zozaravi"
	build/zozaravi-demo
fi
echo "== varok: the bundled scene (Escape or close the window to quit)"
cd varok/sample
exec ../../build/varok
