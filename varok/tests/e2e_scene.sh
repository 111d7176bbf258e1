#!/bin/sh
# varok as a person sees it: started in a folder with a box file, in a
# real X server of its own (Xvfb), looked at through screenshots, resized
# with xdotool, ended with SIGTERM and with the window's close request.
. tools/testlib.sh
. tools/xvfb.sh
. varok/tests/e2e_lib.sh
e2e_begin
helper="python3 $root/varok/tests/e2e_scene.py"
box="10 2 0 14 5 3"

# shot NAME [X Y]: a screenshot of the window once the frame shows, that
# is once the pixel at X, Y (2, 2 if not given) has the background grey
shot() {
	[ -n "$win" ] || return 1	# import without a window waits for a click
	end=$(( $(date +%s) + 60 ))	# all tries together, well inside the suite's limit
	while [ "$(date +%s)" -lt "$end" ]; do
		timeout 10 import -window "$win" -depth 8 "ppm:$tmp/$1.ppm" 2>/dev/null &&
			$helper bg "$tmp/$1.ppm" "${2:-2}" "${3:-2}" 2>/dev/null && return 0
		sleep 0.05
	done
	return 1
}

# wait_lines FILE N: FILE has N lines (1 s at most)
wait_lines() {
	i=0
	while [ "$(wc -l <"$1")" -lt "$2" ] && [ $i -lt 20 ]; do
		sleep 0.05
		i=$((i + 1))
	done
}

geometry() {
	xwininfo -id "$win" | awk '
	/Absolute upper-left X/ { x = $NF }
	/Absolute upper-left Y/ { y = $NF }
	/Width:/ { w = $NF }
	/Height:/ { h = $NF }
	END { print x, y, w, h }'
}

if ! start_x "$tmp/xvfb.log"; then
	fail "no X server could be started (Xvfb)"
	summary
	exit
fi

printf 'amax 0.768660 0.749315\n' >"$tmp/amax1"
printf 'amax 0.768660 0.749315\namax 0.800738 0.768660\n' >"$tmp/amax2"

# --- one box: the picture, a resize, SIGTERM
mkdir "$tmp/one"
echo "$box" >"$tmp/one/rand_objs_1-l"
run_varok "$tmp/one"
check "window found" test -n "$win"
check "first frame shown, grey background" shot one
geometry >"$tmp/geom"; echo "0 40 600 520" >"$tmp/geom.want"
same "$tmp/geom" "$tmp/geom.want" "window 600x520 at (0, 40)"
# shellcheck disable=SC2086
check "box outline where the projection puts it" \
	$helper black "$tmp/one.ppm" 600 520 $box
check "grey away from the drawing" $helper bg "$tmp/one.ppm" 590 10
xdotool windowsize "$win" 800 600
wait_lines "$tmp/one/out" 2
same "$tmp/one/out" "$tmp/amax2" "amax printed again after the resize"
check "resized frame shown" shot resized 790 590
# shellcheck disable=SC2086
check "the box follows the new view centre" \
	$helper black "$tmp/resized.ppm" 800 600 $box
check "grey in the new part of the window" $helper bg "$tmp/resized.ppm" 790 590
kill -TERM "$pid"
wait_exit
check "SIGTERM ends with status 0" test $? -eq 0
same "$tmp/one/err" "$tmp/empty" "nothing on standard error"

# --- malformed lines around the box: skipped silently, same picture;
#     the window's close request
mkdir "$tmp/bad"
{
	echo "1 2 3 4 5"
	echo "1	2	3	4	5	6"
	echo ""
	echo "$box"
	echo "not a box at all"
	printf '7 7 7'
} >"$tmp/bad/rand_objs_1-l"
run_varok "$tmp/bad"
check "malformed: frame shown" shot bad
check "malformed: the same picture as the box alone" \
	test "$(compare -metric AE "$tmp/one.ppm" "$tmp/bad.ppm" null: 2>&1)" = 0
$helper close "$win"
wait_exit
check "close request ends with status 0" test $? -eq 0
same "$tmp/bad/out" "$tmp/amax1" "malformed: only the amax line"
same "$tmp/bad/err" "$tmp/empty" "malformed: nothing on standard error"

# --- no box file: an empty scene, no message
mkdir "$tmp/none"
run_varok "$tmp/none"
check "no file: frame shown" shot none
# shellcheck disable=SC2086
check "no file: no box drawn" $helper grey "$tmp/none.ppm" 600 520 $box
kill -TERM "$pid"
wait_exit
check "no file: SIGTERM ends with status 0" test $? -eq 0
same "$tmp/none/out" "$tmp/amax1" "no file: only the amax line"
same "$tmp/none/err" "$tmp/empty" "no file: nothing on standard error"

summary
