#!/bin/sh
# "make install" and "make uninstall": tools/install.sh install|uninstall.
# The Makefile hands over, in the environment:
#   INST_PREFIX INST_LIBDIR INST_MANPREFIX INST_DESTDIR   the folders
#   INST_BINFILES    programs, into PREFIX/bin, mode 755
#   INST_BINLINKS    symbolic links in PREFIX/bin, as NAME:TARGET
#   INST_LIBFILES    libraries and objects, into LIBDIR, mode 644
#   INST_HEADERS     headers, as SOURCE:NAME, into PREFIX/include
#   INST_PCFILES     pkg-config templates NAME.pc.in, into LIBDIR/pkgconfig
#                    as NAME.pc, with @PREFIX@ and @LIBDIR@ (as
#                    ${prefix}/...) filled in
#   INST_MAN1FILES   man pages, into MANPREFIX/man1
# The lists hold names of the tree, without blanks; the folders may hold
# any byte in DESTDIR.
#
# PREFIX and LIBDIR are written into duvavev.pc, whose users split its
# flags at blanks, and everything is put below DESTDIR + PREFIX and taken
# from there alone, so a PREFIX, LIBDIR or MANPREFIX that is not absolute,
# holds a byte outside a plain set or a ".." segment, or (LIBDIR,
# MANPREFIX) lies outside PREFIX is refused with one line before anything
# is touched.
#
# Whatever stands at a destination (a link to another file or folder, a
# file of someone else's) is replaced, never written through: each file is
# copied to a temporary name in the destination's folder and renamed over
# it, and the links are made anew.  Uninstall removes the names, never what
# a link points to.
set -u
goal=${1-}
case $goal in
install | uninstall) ;;
*) echo "usage: tools/install.sh install|uninstall" >&2; exit 2 ;;
esac

die() {
	echo "$goal: $*" >&2
	exit 1
}

top=${INST_PREFIX%/}
for v in PREFIX LIBDIR MANPREFIX; do
	eval "p=\$INST_$v"
	case $p in
	/*) ;;
	*) die "$v must be an absolute path, not '$p'" ;;
	esac
	case $p in
	*[!A-Za-z0-9/._+,:@%=~-]*)
		die "$v '$p' may hold only letters, digits and / . _ + , : @ % = ~ -" ;;
	esac
	if [ $v = PREFIX ]; then
		case $p/ in
		*/../*) die "PREFIX '$p' may hold no .. (it would lead out of DESTDIR)" ;;
		esac
		continue
	fi
	case $p/ in
	"$top"/*) ;;
	*) die "$v '$p' must lie inside PREFIX '$INST_PREFIX'" ;;
	esac
	case "${p#"$top"}"/ in
	*/../*) die "$v '$p' must lie inside PREFIX '$INST_PREFIX', with no .." ;;
	esac
done

bin=$INST_DESTDIR$INST_PREFIX/bin
lib=$INST_DESTDIR$INST_LIBDIR
inc=$INST_DESTDIR$INST_PREFIX/include
man1=$INST_DESTDIR$INST_MANPREFIX/man1

if [ "$goal" = uninstall ]; then
	for l in $INST_BINLINKS; do rm -f "$bin/${l%%:*}" || exit 1; done
	for f in $INST_BINFILES; do rm -f "$bin/${f##*/}" || exit 1; done
	for f in $INST_LIBFILES; do rm -f "$lib/${f##*/}" || exit 1; done
	for h in $INST_HEADERS; do rm -f "$inc/${h##*:}" || exit 1; done
	for f in $INST_PCFILES; do p=${f##*/}; rm -f "$lib/pkgconfig/${p%.in}" || exit 1; done
	for f in $INST_MAN1FILES; do rm -f "$man1/${f##*/}" || exit 1; done
	exit 0
fi

tmp=""
trap '[ -z "$tmp" ] || rm -f "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# begin DEST: $tmp becomes a new empty file beside DEST, ours alone
begin() {
	tmp=$(mktemp "${1%/*}/.install.XXXXXX") || die "cannot write in ${1%/*}"
}

# settle MODE DEST: the file in $tmp gets MODE and takes DEST's name;
# a folder at DEST is not replaced
settle() {
	chmod "$1" "$tmp" && mv -f -T "$tmp" "$2" || die "cannot replace $2"
	tmp=""
}

# put SOURCE MODE DEST
put() {
	begin "$3"
	cp "$1" "$tmp" || die "cannot copy $1"
	settle "$2" "$3"
}

mkdir -p "$bin" "$lib/pkgconfig" "$inc" "$man1" || exit 1
for f in $INST_BINFILES; do put "$f" 755 "$bin/${f##*/}"; done
for l in $INST_BINLINKS; do
	ln -s -f -n -T "${l#*:}" "$bin/${l%%:*}" || die "cannot replace $bin/${l%%:*}"
done
for f in $INST_LIBFILES; do put "$f" 644 "$lib/${f##*/}"; done
for h in $INST_HEADERS; do put "${h%%:*}" 644 "$inc/${h##*:}"; done
rel=${INST_LIBDIR#"$top"}
for f in $INST_PCFILES; do
	p=${f##*/}
	p=$lib/pkgconfig/${p%.in}
	begin "$p"
	sed -e "s|@PREFIX@|$INST_PREFIX|g" -e "s|@LIBDIR@|\${prefix}$rel|g" "$f" >"$tmp" ||
		die "cannot write $p"
	settle 644 "$p"
done
for f in $INST_MAN1FILES; do put "$f" 644 "$man1/${f##*/}"; done
exit 0
