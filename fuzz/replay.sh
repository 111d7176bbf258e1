#!/bin/sh
# Replays every seed and regression input through its harness once.
. tools/testlib.sh
for f in build/fuzz/*; do
	[ -f "$f" ] && [ -x "$f" ] || continue
	name=${f##*/}
	wanted "$name" || continue
	dirs=""
	for d in fuzz/corpus/$name fuzz/regress/$name; do
		[ -d "$d" ] && [ -n "$(ls -A "$d")" ] && dirs="$dirs $d"
	done
	if [ -z "$dirs" ]; then
		fail "$name: no corpus"
		continue
	fi
	# shellcheck disable=SC2086
	if "$f" -runs=0 $dirs >"build/fuzz/$name.replay.log" 2>&1; then
		ok
	else
		fail "$name (see build/fuzz/$name.replay.log)"
		tail -n 20 "build/fuzz/$name.replay.log"
	fi
done
summary
