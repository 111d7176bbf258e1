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
for f in lib/libduvavev.a lib/zozaravi.o include/duvavev.h include/zozaravi.h \
	lib/pkgconfig/duvavev.pc; do
	check "$f installed" [ -f "$r/$f" ]
done
check "duvavev.pc names the prefix" grep -q -x 'prefix=/opt/vk' "$r/lib/pkgconfig/duvavev.pc"
for m in varok tablook z80norm hexline pairview pairhost; do
	check "man page $m.1" [ -f "$r/share/man/man1/$m.1" ]
done
check "nothing outside the prefix" [ "$(ls "$t/stage")" = opt ]

# a C program built against the staged install: the library through
# pkg-config, the numeric module by its header and object
cat >"$t/use.c" <<'EOF2'
#include <stdio.h>
#include <stdlib.h>
#include <duvavev.h>
#include <zozaravi.h>

int
main(void)
{
	char *s = NULL;
	s = strp_c(s, 'o');
	s = strp_c(s, 'k');
	printf("%s %g\n", s, sqrt2(16.0));
	free(s);
	return 0;
}
EOF2
pc() {
	PKG_CONFIG_LIBDIR="$r/lib/pkgconfig" PKG_CONFIG_PATH= \
	PKG_CONFIG_SYSROOT_DIR="$t/stage" pkg-config "$@" duvavev
}
cflags=$(pc --cflags | sed "s/ *$//"); libs=$(pc --libs)
check "pkg-config --cflags: 32-bit, the staged include folder" \
	[ "$cflags" = "-m32 -I$r/include" ]
# shellcheck disable=SC2086
gcc -std=c11 -Wall -Wextra $cflags -no-pie -o "$t/use" "$t/use.c" $libs "$r/lib/zozaravi.o" -lm \
	>"$t/cc.log" 2>&1
check "a C program compiles and links against the install" [ $? -eq 0 ]
check "compiled quietly" [ ! -s "$t/cc.log" ]
[ -s "$t/cc.log" ] && cat "$t/cc.log"
"$t/use" >"$t/use.out" 2>&1
printf 'ok 4\n' >"$t/use.want"
same "$t/use.out" "$t/use.want" "the program runs: library and module results"

make --no-print-directory -s uninstall PREFIX=/opt/vk DESTDIR="$t/stage" >"$t/log" 2>&1
check "uninstall succeeds" [ $? -eq 0 ]
check "uninstall leaves no file" [ -z "$(find "$t/stage" -type f -o -type l)" ]
summary
