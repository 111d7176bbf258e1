#!/bin/sh
# Runs each harness for the given number of seconds on a scratch copy of
# its corpus and prints executions, executions per second, coverage and
# crashes.  New crash inputs are left in build/fuzz/NAME.crashes/.
secs=$1; shift
printf '%-28s %12s %10s %8s %8s\n' harness execs exec/s cov crashes
for f in "$@"; do
	name=${f##*/}
	work=build/fuzz/$name.work
	crashes=build/fuzz/$name.crashes
	mkdir -p "$work" "$crashes"
	[ -d "fuzz/corpus/$name" ] && cp -n "fuzz/corpus/$name"/* "$work"/ 2>/dev/null
	"$f" -max_total_time="$secs" -print_final_stats=1 -timeout=10 \
		-artifact_prefix="$crashes/" "$work" >"build/fuzz/$name.log" 2>&1
	execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$name.log" | grep -o '[0-9]*$')
	rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "build/fuzz/$name.log" | grep -o '[0-9]*$')
	cov=$(grep -o 'cov: [0-9]*' "build/fuzz/$name.log" | tail -n 1 | grep -o '[0-9]*$')
	n=$(ls "$crashes" | wc -l)
	printf '%-28s %12s %10s %8s %8s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "$n"
done
