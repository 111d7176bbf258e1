#!/bin/sh
# make install honours PREFIX and DESTDIR; make uninstall takes it all back.
. tools/testlib.sh
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT

make --no-print-directory -s install PREFIX=/opt/vk DESTDIR="$t/stage" >"$t/log" 2>&1
check "install succeeds" [ $? -eq 0 ]
r=$t/stage/opt/vk
for f in bin/varok bin/tablook bin/z80norm bin/hexline bin/pairview bin/pairhost; do
	check "$f installed, executable" [ -f "$r/$f" -a -x "$r/$f" ]
done
check "bin/pairfield links to pairview" [ "$(readlink "$r/bin/pairfield")" = pairview ]
for f in lib/libduvavev.a lib/zozaravi.o; do
	check "$f installed" [ -f "$r/$f" ]
done
for m in varok tablook z80norm hexline pairview pairhost; do
	check "man page $m.1" [ -f "$r/share/man/man1/$m.1" ]
done
check "nothing outside the prefix" [ "$(ls "$t/stage")" = opt ]

make --no-print-directory -s uninstall PREFIX=/opt/vk DESTDIR="$t/stage" >"$t/log" 2>&1
check "uninstall succeeds" [ $? -eq 0 ]
check "uninstall leaves no file" [ -z "$(find "$t/stage" -type f -o -type l)" ]
summary
