#!/bin/sh
# The main job: show what the tree builds.
set -e
QEMU_ARM=${QEMU_ARM:-qemu-arm -L /usr/arm-linux-gnueabi}
echo "== vectest (ARM, under qemu)"
$QEMU_ARM build/vectest
if [ -x build/zozaravi-demo ]; then
	echo "== zozaravi"
	build/zozaravi-demo
fi
echo "== varok: the bundled scene (Escape or close the window to quit)"
cd varok/sample
exec ../../build/varok
