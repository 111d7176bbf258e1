#!/bin/sh
# tools/xvfb.sh: scripts that start an X server at the same moment from
# the same base get a display each, served by a server of their own; the
# server takes a new client at once after the last one has gone (a server
# that resets itself then refuses clients for a while on a loaded machine);
# stop_x leaves nothing running.
. tools/testlib.sh
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
n=4
base=$((300 + $$ % 200))

# one.sh BASE I: starts a server, says which ($t/I.up: display, own pid,
# the pid in the display's lock, whether three clients one after the
# other get an answer), holds it until $t/go shows (10 s at most), then
# stops it
cat >"$t/one.sh" <<'ONE'
. tools/xvfb.sh
t=$(dirname "$0")
if start_x "$1" "$t/$2.log"; then
	d=${DISPLAY#:}
	answers=yes
	for k in 1 2 3; do
		xwininfo -root -display "$DISPLAY" >/dev/null 2>&1 || answers=no
	done
	echo "$d $xpid $(tr -d ' \n' </tmp/.X$d-lock) $answers" >"$t/$2.up.new"
else
	echo "none" >"$t/$2.up.new"
fi
mv "$t/$2.up.new" "$t/$2.up"
i=0
while [ ! -e "$t/go" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
stop_x
ONE

pids=""
for i in $(seq 1 $n); do
	sh "$t/one.sh" "$base" "$i" &
	pids="$pids $!"
done
i=0
while [ "$(ls "$t" | grep -c '\.up$')" -lt $n ] && [ $i -lt 400 ]; do
	sleep 0.05
	i=$((i + 1))
done
cat "$t"/*.up >"$t/all" 2>/dev/null
: >"$t/go"
# shellcheck disable=SC2086
wait $pids

check "every script got a display" [ "$(grep -c '^[0-9]' "$t/all")" -eq $n ]
check "no display shared" [ "$(cut -d' ' -f1 "$t/all" | sort -u | wc -l)" -eq $n ]
check "each display locked by the script's own server" \
	[ "$(awk '$2 != $3' "$t/all" | wc -l)" -eq 0 ]
check "each display answers every client" [ "$(grep -c ' yes$' "$t/all")" -eq $n ]
stopped() {
	while read -r d p _; do
		kill -0 "$p" 2>/dev/null && return 1
		[ -e "/tmp/.X$d-lock" ] && [ "$(tr -d ' \n' <"/tmp/.X$d-lock")" = "$p" ] && return 1
	done <"$t/all"
	return 0
}
check "stop_x: the servers ended, their locks gone" stopped
# what each script saw: display, server pid, the pid in the lock, answers
sed 's/^/  /' "$t/all"
summary
