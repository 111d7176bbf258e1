#!/bin/sh
# make install honours PREFIX, LIBDIR, MANPREFIX and DESTDIR; make
# uninstall takes it all back.  A blank or a quote in DESTDIR is part of
# a folder name like any other byte: every file lands below
# $(DESTDIR)$(PREFIX), and an install made earlier into another prefix
# stays as it was, byte for byte.  Links found at the destinations are
# replaced, never written through.  What the install cannot carry is
# refused with one line before anything is copied or removed.
. tools/testlib.sh
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT

# make on its own, not as a part of the make that runs the suites
mk() {
	env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
		make --no-print-directory -s "$@" >"$t/log" 2>&1
}

# every name below $1 (relative), with its type, mode, time of last
# change, link target and the sum of its bytes
snap() {
	(cd "$1" && find . -printf '%y %m %T@ %p -> %l\n' | sort &&
		find . -type f -exec sha256sum {} + | sort)
}

# the files and links an install puts below its root, LIBDIR at lib/$1
installed() {
	for f in bin/varok bin/tablook bin/z80norm bin/hexline bin/pairview \
		bin/pairhost bin/pairfield "$1/libduvavev.a" "$1/zozaravi.o" \
		include/duvavev.h include/zozaravi.h "$1/pkgconfig/duvavev.pc"; do
		echo "./$f"
	done
	for m in varok tablook z80norm hexline pairview pairhost; do
		echo "./share/man/man1/$m.1"
	done
}

# check_install ROOT PREFIX LIBSUB: the install below ROOT (DESTDIR and
# PREFIX) is complete, with LIBDIR at PREFIX/LIBSUB, and a C program
# builds against it through pkg-config: the library by its flags, the
# numeric module by its header and object
check_install() {
	r=$1 pre=$2 lib=$3
	for f in bin/varok bin/tablook bin/z80norm bin/hexline bin/pairview bin/pairhost; do
		check "$3: $f installed, executable" [ -f "$r/$f" -a -x "$r/$f" ]
	done
	check "$3: bin/pairfield links to pairview" [ "$(readlink "$r/bin/pairfield")" = pairview ]
	installed "$3" | sort >"$t/want.files"
	(cd "$r" && find . -type f -o -type l | sort) >"$t/got.files"
	same "$t/got.files" "$t/want.files" "$3: these files and no other"
	check "$3: duvavev.pc names the prefix" \
		grep -q -x -F "prefix=$2" "$r/$3/pkgconfig/duvavev.pc"
	check "$3: duvavev.pc names LIBDIR below the prefix" \
		grep -q -x -F "libdir=\${prefix}/$lib" "$r/$3/pkgconfig/duvavev.pc"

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
		PKG_CONFIG_LIBDIR="$r/$lib/pkgconfig" PKG_CONFIG_PATH= \
		PKG_CONFIG_SYSROOT_DIR="${r%"$pre"}" pkg-config "$@" duvavev
	}
	cflags=$(pc --cflags | sed "s/ *$//"); libs=$(pc --libs | sed "s/ *$//")
	check "$3: pkg-config --cflags: 32-bit, the staged include folder" \
		[ "$cflags" = "-m32 -I$r/include" ]
	check "$3: pkg-config --libs: the staged LIBDIR" \
		[ "$libs" = "-m32 -L$r/$3 -lduvavev" ]
	rm -f "$t/use"
	# shellcheck disable=SC2086
	gcc -std=c11 -Wall -Wextra $cflags -no-pie -o "$t/use" "$t/use.c" $libs \
		"$r/$3/zozaravi.o" -lm >"$t/cc.log" 2>&1
	check "$3: a C program compiles and links against the install" [ $? -eq 0 ]
	check "$3: compiled quietly" [ ! -s "$t/cc.log" ]
	[ -s "$t/cc.log" ] && cat "$t/cc.log"
	"$t/use" >"$t/use.out" 2>&1
	printf 'ok 4\n' >"$t/use.want"
	same "$t/use.out" "$t/use.want" "$3: the program runs: library and module results"
	rm -f "$t/use" "$t/use.c" "$t/use.out" "$t/use.want" "$t/cc.log"
}

# ---- a staged install, with LIBDIR left alone and set ----
mk install PREFIX=/opt/vk DESTDIR="$t/stage"
check "install succeeds" [ $? -eq 0 ]
check_install "$t/stage/opt/vk" /opt/vk lib
check "nothing outside the prefix" [ "$(ls "$t/stage")" = opt ]
mk uninstall PREFIX=/opt/vk DESTDIR="$t/stage"
check "uninstall succeeds" [ $? -eq 0 ]
check "uninstall leaves no file" [ -z "$(find "$t/stage" -type f -o -type l)" ]
rm -rf "$t/stage"

multi=lib/i386-linux-gnu
mk install PREFIX=/opt/vk LIBDIR=/opt/vk/$multi DESTDIR="$t/stage"
check "LIBDIR: install succeeds" [ $? -eq 0 ]
check_install "$t/stage/opt/vk" /opt/vk $multi
check "LIBDIR: nothing beside it in lib" [ "$(ls "$t/stage/opt/vk/lib")" = i386-linux-gnu ]
mk uninstall PREFIX=/opt/vk LIBDIR=/opt/vk/$multi DESTDIR="$t/stage"
check "LIBDIR: uninstall succeeds" [ $? -eq 0 ]
check "LIBDIR: uninstall leaves no file" [ -z "$(find "$t/stage" -type f -o -type l)" ]
rm -rf "$t/stage"

# ---- what stands at the destinations is replaced, never written through ----
# Links at the destinations, as a stow or alternatives set-up leaves
# them, to files and a folder of someone else's, then one to nothing: the
# install replaces each link and leaves what it pointed to as it was; the
# uninstall removes what the install made and nothing else.
stage=$t/stage
r=$stage/opt/vk
theirs=$t/theirs
mkdir -p "$r/bin" "$r/lib/pkgconfig" "$r/include" "$r/share/man/man1" "$theirs/folder"
# DESTINATION|WHAT IT LINKS TO (below $theirs), a file of mode 600 unless
# it is the folder
while IFS='|' read -r dest target; do
	[ "$target" = folder ] ||
		{ echo "their $target" >"$theirs/$target" && chmod 600 "$theirs/$target"; }
	ln -s "$theirs/$target" "$r/$dest"
done <<'LINKS'
bin/varok|varok
bin/pairfield|folder
lib/libduvavev.a|lib
lib/pkgconfig/duvavev.pc|pc
include/duvavev.h|header
share/man/man1/tablook.1|man
LINKS
snap "$theirs" >"$t/theirs.snap"
mk install PREFIX=/opt/vk DESTDIR="$stage"
check "links at the destinations: install succeeds" [ $? -eq 0 ]
[ -s "$t/log" ] && cat "$t/log"
snap "$theirs" >"$t/now.snap"
same "$t/now.snap" "$t/theirs.snap" "links at the destinations: what they pointed to is untouched"
for f in bin/varok lib/libduvavev.a lib/pkgconfig/duvavev.pc include/duvavev.h \
		share/man/man1/tablook.1; do
	check "link at $f: replaced by a file of ours" [ -f "$r/$f" -a ! -L "$r/$f" ]
done
check_install "$r" /opt/vk lib
mk uninstall PREFIX=/opt/vk DESTDIR="$stage"
check "links at the destinations: uninstall succeeds" [ $? -eq 0 ]
check "links at the destinations: uninstall leaves no file" \
	[ -z "$(find "$stage" -type f -o -type l)" ]
snap "$theirs" >"$t/now.snap"
same "$t/now.snap" "$t/theirs.snap" "links at the destinations: uninstall leaves them untouched"
ln -s "$theirs/absent" "$r/bin/hexline"
mk install PREFIX=/opt/vk DESTDIR="$stage"
check "a link to nothing at a destination: install succeeds" [ $? -eq 0 ]
check "a link to nothing at a destination: replaced by a file of ours" \
	[ -f "$r/bin/hexline" -a ! -L "$r/bin/hexline" ]
check "a link to nothing at a destination: nothing made where it pointed" \
	[ ! -e "$theirs/absent" ]
mk uninstall PREFIX=/opt/vk DESTDIR="$stage"
rm -rf "$stage" "$theirs"

# ---- odd staging folders beside a real install ----
# The real prefix is installed first; then each staging folder gets an
# install of the same prefix and loses it again.  A path split at a
# blank or broken at a quote would write or remove files in the real
# prefix, or in the current folder.
real=$t/real
mk install PREFIX="$real"
check "real prefix: install succeeds" [ $? -eq 0 ]
snap "$real" >"$t/real.snap"
ls -A >"$t/cwd.snap"

# the staging folder of the fault as it was found: absent, trailing blank
mk uninstall PREFIX="$real" DESTDIR="$t/absent "
check "uninstall from an absent staging folder succeeds" [ $? -eq 0 ]
snap "$real" >"$t/now.snap"
same "$t/now.snap" "$t/real.snap" "uninstall from an absent staging folder: real prefix untouched"

for d in "$t/stage " "$t/a b" "$t/it's" "$t/say \"hi\"" "$t/x \\ \`y\` *"; do
	name="DESTDIR '${d#"$t/"}'"
	mk install PREFIX="$real" DESTDIR="$d"
	check "$name: install succeeds" [ $? -eq 0 ]
	[ -s "$t/log" ] && cat "$t/log"
	installed lib | sort >"$t/want.files"
	(cd "$d$real" 2>/dev/null && find . -type f -o -type l | sort) >"$t/got.files"
	same "$t/got.files" "$t/want.files" "$name: every file below DESTDIR and PREFIX"
	check "$name: duvavev.pc names the prefix, not the staging folder" \
		grep -q -x -F "prefix=$real" "$d$real/lib/pkgconfig/duvavev.pc"
	snap "$real" >"$t/now.snap"
	same "$t/now.snap" "$t/real.snap" "$name: install leaves the real prefix untouched"
	mk uninstall PREFIX="$real" DESTDIR="$d"
	check "$name: uninstall succeeds" [ $? -eq 0 ]
	check "$name: uninstall leaves no file" [ -z "$(find "$d" -type f -o -type l)" ]
	snap "$real" >"$t/now.snap"
	same "$t/now.snap" "$t/real.snap" "$name: uninstall leaves the real prefix untouched"
	rm -rf "$d"
	check "$name: nothing else made in the scratch folder" \
		[ "$(ls -A "$t" | grep -v -x -e real -e 'log' -e '.*\.snap' -e '.*\.files')" = "" ]
	ls -A >"$t/now.snap"
	same "$t/now.snap" "$t/cwd.snap" "$name: nothing made in the current folder"
done

# ---- what cannot be installed is refused before anything is done ----
# NAME|MESSAGE START|VARIABLES (tab-separated)
tab=$(printf '\t') oifs=$IFS
while IFS='|' read -r name msg vars; do
	for goal in install uninstall; do
		IFS=$tab
		# shellcheck disable=SC2086
		set -- $vars
		IFS=$oifs
		mk $goal "$@"
		check "$goal refuses $name" [ $? -ne 0 ]
		check "$goal refuses $name: one line" \
			[ "$(grep -c -v -E '^make(\[[0-9]+\])?: \*\*\*' "$t/log")" = 1 ]
		check "$goal refuses $name: says why" grep -q "^$goal: $msg" "$t/log"
		check "$goal refuses $name: nothing made" [ ! -e "$t/refused" ]
		snap "$real" >"$t/now.snap"
		same "$t/now.snap" "$t/real.snap" "$goal refuses $name: real prefix untouched"
	done
done <<EOF
a blank in PREFIX|PREFIX|PREFIX=$t/refused/a b
a quote in PREFIX|PREFIX|PREFIX=$t/refused/it's
a relative PREFIX|PREFIX|PREFIX=refused${tab}DESTDIR=$t/
LIBDIR outside PREFIX|LIBDIR|PREFIX=$t/refused${tab}LIBDIR=$real/lib
LIBDIR climbing out of PREFIX|LIBDIR|PREFIX=$t/refused${tab}LIBDIR=$t/refused/../real/lib
MANPREFIX outside PREFIX|MANPREFIX|PREFIX=$t/refused${tab}MANPREFIX=$real/share/man
a quote in LIBDIR|LIBDIR|PREFIX=$t/refused${tab}LIBDIR=$t/refused/l"ib
a .. climbing out of DESTDIR|PREFIX|PREFIX=/../../escaped${tab}DESTDIR=$t/refused/a/stage
a PREFIX ending in ..|PREFIX|PREFIX=$t/refused/a/..
EOF

mk uninstall PREFIX="$real"
check "real prefix: uninstall succeeds" [ $? -eq 0 ]
check "real prefix: uninstall leaves no file" [ -z "$(find "$real" -type f -o -type l)" ]
summary
