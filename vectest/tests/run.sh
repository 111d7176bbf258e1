#!/bin/sh
# vectest is an ARM EABI5 soft-float program that prints one exact line.
. tools/testlib.sh
QEMU_ARM=${QEMU_ARM:-qemu-arm -L /usr/arm-linux-gnueabi}
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT

readelf -h build/vectest >"$t/hdr"
check "ELF32" grep -q 'Class: *ELF32' "$t/hdr"
check "machine ARM" grep -q 'Machine: *ARM' "$t/hdr"
check "EABI5 soft-float" grep -q 'Version5 EABI, soft-float ABI' "$t/hdr"

for run in 1 2; do
	$QEMU_ARM build/vectest >"$t/out" 2>"$t/err"
	check "exit status 0 (run $run)" [ $? -eq 0 ]
	printf 'p=2.000000,4.000000,6.000000\n' >"$t/want"
	same "$t/out" "$t/want" "output line (run $run)"
	check "nothing on stderr (run $run)" [ ! -s "$t/err" ]
done
summary
