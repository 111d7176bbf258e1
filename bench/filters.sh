#!/bin/sh
# Speed and memory of the text filters, run by hand (not by the tests):
#
#	taskset -c 8,9 sh bench/filters.sh [pairs [input...]]
#
# Pin it to two cores (any two that nothing else is busy on): the filter
# and cat then always run on an idle core of the same kind, and the
# figures of two runs can be compared.
#
# How the inputs are written matters as much as what they hold.  The page
# cache serves a file written in one large write about twice as fast as
# the same bytes written in small pieces (line by line through a buffered
# writer, or put together by many appends): cat reads the first at about
# 25 GB/s and the second at 8 to 14.  A filter's ratio to cat on a file
# written in pieces thus looks up to twice as good, and one figure moves
# from 1.9x to 2.9x between two files holding the same text.  So every
# input here is built in memory and written with a few large writes, and
# is large enough (BENCH_MB, default 400 MB, at least 300) that a run
# takes tens of milliseconds, well above the cost of starting it.
#
# The inputs are kept in $BENCH_DIR (default build/bench) for the next
# run, and written anew from memory at its start; one of another size, or
# from before this way of writing them, is made again.  For each input,
# cat and the filter run alternately, pairs
# times (default 11, at least 11), input from the file and output to
# /dev/null, so that a drift of the machine falls on both alike.  Each
# figure is the median of the pairs' ratios of wall time, filter over cat,
# with their spread (lowest to highest), and the filter's user time per GB
# of input.  The first line times cat against itself: its distance from
# 1.00 and its spread are the noise of the machine at the time (other work
# on it slows cat, and brings every ratio nearer 1), and the user time,
# which that moves far less, is then the figure to compare.  A peer doing
# comparable work (sed, xxd, mawk) is timed 3 times after that, unless
# BENCH_PEERS=0.  Then the largest resident size is measured with
# /usr/bin/time -v on the inputs and on 10 MB single lines.
#
# Giving input names after pairs runs only those (z80-real z80-7 z80-30
# z80-100 hex table flat).  z80-real is real disassembler output when
# z80dasm (Debian package z80dasm) is installed: z80dasm -g 0 over 64 KB
# pieces of the programs in /usr/bin.  Without it, z80-real is made by a
# small decoder here that imitates that output over the same programs:
# lower-case mnemonics and registers, hex numbers such as 0ffh, the
# operands about 100 bytes apart.
set -eu

PAIRS=${1:-11}
[ $# -gt 0 ] && shift
ONLY=" $* "
[ "$ONLY" = "  " ] && ONLY=" z80-real z80-7 z80-30 z80-100 hex table flat "
[ "$PAIRS" -ge 11 ] || { echo "bench: at least 11 pairs" >&2; exit 2; }
MB=${BENCH_MB:-400}
[ "$MB" -ge 300 ] || { echo "bench: BENCH_MB of at least 300" >&2; exit 2; }
D=${BENCH_DIR:-build/bench}
BIN=${BIN:-build}
export LC_ALL=C

for f in tablook z80norm hexline; do
	[ -x "$BIN/$f" ] || { echo "bench: build $BIN/$f first (make $BIN/$f)" >&2; exit 1; }
done
[ "$(nproc)" -eq 2 ] || echo "bench: not pinned to two cores (taskset -c A,B sh $0)" >&2
mkdir -p "$D"

want() { case "$ONLY" in *" $1 "*) return 0;; esac; return 1; }

# ---- inputs ----

# rewrite NAME: $D/NAME read into memory and written anew in one go, as a
# new file.  A kept input is not served as fast as when it was written:
# pages that the system dropped meanwhile and read back come back in
# small pieces, as slow as a file written in pieces (cat at 9 to 10 GB/s
# instead of 25 here).
rewrite() {
	python3 - "$D/$1" <<'EOF'
import os, sys
path = sys.argv[1]
with open(path, "rb") as f:
    data = memoryview(f.read())
fd = os.open(path + ".tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
while data:
    data = data[os.write(fd, data):]
os.close(fd)
os.rename(path + ".tmp", path)
EOF
}

# gen NAME: $D/NAME of MB megabytes, unless it is there already at that
# size and made this way (the stamp NAME.made holds the size); then it is
# written anew
gen() {
	if [ -s "$D/$1" ] && [ "$(cat "$D/$1.made" 2>/dev/null)" = "$MB" ]; then
		rewrite "$1"
		return
	fi
	echo "bench: making $D/$1" >&2
	rm -f "$D/$1.made"
	python3 - "$D/$1" "$1" "$MB" <<'EOF'
import os, random, subprocess, sys

path, kind, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
SIZE = mb * 1000 * 1000
rnd = random.Random(7)


def asm_block(share):
    # a disassembler listing: address, code bytes, instruction; the given
    # share of the lines carry a parenthesised operand, a third of those a
    # register-indirect one
    plain = ["ld a,b", "ld hl,%04Xh", "add a,%02Xh", "inc hl", "djnz L%04X",
             "push bc", "pop de", "call L%04X", "ret", "xor a", "cp %02Xh",
             "jr nz,L%04X", "ex de,hl", "or c", "ld b,%02Xh", "dec e", "rrca",
             "sbc hl,de", "ld e,a", "jp L%04X", "and 0Fh", "nop", "ld c,l"]
    paren = ["ld a,(ix+%02Xh)", "ld (iy-%02Xh),a", "out (%02Xh),a",
             "in a,(%02Xh)", "ld a,(%04Xh)", "ld (HL),a", "ld a,(DE)",
             "jp (HL)", "ex (SP),hl", "ld a,(BC)", "ld (%04Xh),hl",
             "ld e,(HL)", "ld (ix+%02Xh),%02Xh", "inc (HL)",
             "bit 3,(iy+%02Xh)"]
    out = []
    addr = 0
    for i in range(150000):
        op = rnd.choice(paren if rnd.random() < share else plain)
        while "%04X" in op or "%02X" in op:
            op = op.replace("%04X", "%04X" % rnd.randrange(65536), 1)
            op = op.replace("%02X", "%02X" % rnd.randrange(256), 1)
        n = rnd.randrange(1, 5)
        code = " ".join("%02X" % rnd.randrange(256) for _ in range(n))
        out.append("%04X  %-12s%s\n" % (addr, code, op))
        addr = (addr + n) & 0xFFFF
    return "".join(out).encode()


def hex_block():
    return b"".join(rnd.randbytes(32).hex().upper().encode() + b"\n"
                    for _ in range(60000))


def table_block(nested):
    out = []
    if not nested:
        for r in range(200000):
            out.append("key%d\tvalue %d\n" % (r, r))
        return "".join(out).encode()
    for s in range(20):
        out.append("sec%d\tSection %d \t{\n" % (s, s))
        for g in range(20):
            out.append("  grp%d\t-  group %d: \t{\n" % (g, g))
            for r in range(300):
                out.append("    key%d\tvalue %d\n" % (r, r))
            out.append("\t\t}\n")
        out.append("\t\t}\n")
    return "".join(out).encode()


PIECE = 65536


def pieces():
    # the second 64 KB of each ELF program of at least 128 KB in /usr/bin,
    # in name order, then the third and so on
    progs = []
    for n in sorted(os.listdir("/usr/bin")):
        f = os.path.join("/usr/bin", n)
        if os.path.isfile(f) and not os.path.islink(f) \
                and os.path.getsize(f) >= 2 * PIECE:
            with open(f, "rb") as h:
                if h.read(4) == b"\x7fELF":
                    progs.append(f)
    k = 1
    while progs:
        left = []
        for f in progs:
            with open(f, "rb") as h:
                h.seek(k * PIECE)
                b = h.read(PIECE)
            if len(b) == PIECE:
                left.append(f)
                yield b
        progs = left
        k += 1


R = ["b", "c", "d", "e", "h", "l", "(hl)", "a"]
RP = ["bc", "de", "hl", "sp"]
RP2 = ["bc", "de", "hl", "af"]
CC = ["nz", "z", "nc", "c", "po", "pe", "p", "m"]
ALU = ["add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "]
ROT = ["rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"]
X0Z7 = ["rlca", "rrca", "rla", "rra", "daa", "cpl", "scf", "ccf"]


def h8(v):
    return "0%02xh" % v


def h16(v):
    return "0%04xh" % v


def z80_text(b, out):
    # the instructions of the bytes b as z80dasm -g 0 gives them, one
    # "\tMNEMONIC OPERANDS\n" a line; a prefixed opcode it does not know
    # comes out as a defb line
    i, n = 0, len(b) - 4
    while i < n:
        o = b[i]
        ix = None
        if o in (0xDD, 0xFD):
            ix = "ix" if o == 0xDD else "iy"
            i += 1
            o = b[i]
            if o in (0xDD, 0xFD, 0xED):
                out.append("\tdefb %s\n" % h8(b[i - 1]))
                continue
        x, y, z = o >> 6, (o >> 3) & 7, o & 7
        p, q = y >> 1, y & 1
        n8, n16 = b[i + 1], b[i + 1] | b[i + 2] << 8
        hl = ix or "hl"

        def r(k):
            if k == 6 and ix:
                d = b[i + 1]
                return "(%s%s%s)" % (ix, "+" if d < 128 else "-",
                                     h8(d if d < 128 else 256 - d))
            return R[k]
        size = 1
        if o == 0xCB:
            c = b[i + 2] if ix else b[i + 1]
            cx, cy, cz = c >> 6, (c >> 3) & 7, c & 7
            reg = r(6) if ix else R[cz]
            t = ("%s %s" % (ROT[cy], reg)) if cx == 0 else \
                "%s %d,%s" % (["", "bit", "res", "set"][cx], cy, reg)
            size = 3 if ix else 2
        elif o == 0xED and not ix:
            c = b[i + 1]
            size = 2
            if c & 0xC7 == 0x40:
                t = "in %s,(c)" % R[(c >> 3) & 7]
            elif c & 0xC7 == 0x41:
                t = "out (c),%s" % R[(c >> 3) & 7]
            elif c & 0xCF == 0x43:
                t = "ld (%s),%s" % (h16(b[i + 2] | b[i + 3] << 8),
                                    RP[(c >> 4) & 3])
                size = 4
            elif c & 0xCF == 0x4B:
                t = "ld %s,(%s)" % (RP[(c >> 4) & 3],
                                    h16(b[i + 2] | b[i + 3] << 8))
                size = 4
            elif c in (0xB0, 0xB8, 0xA0, 0xA8, 0x44, 0x4D, 0x45):
                t = {0xB0: "ldir", 0xB8: "lddr", 0xA0: "ldi", 0xA8: "ldd",
                     0x44: "neg", 0x4D: "reti", 0x45: "retn"}[c]
            else:
                t = "defb 0edh,%s" % h8(c)
        elif x == 1:
            t = "halt" if o == 0x76 else "ld %s,%s" % (r(y), r(z))
            size = 2 if ix and 6 in (y, z) else 1
        elif x == 2:
            t = ALU[y] + r(z)
            size = 2 if ix and z == 6 else 1
        elif x == 0:
            if z == 0:
                t = ["nop", "ex af,af'", "djnz " + h16(n8), "jr " + h16(n8)][y] \
                    if y < 4 else "jr %s,%s" % (CC[y - 4], h16(n8))
                size = 1 if y < 2 else 2
            elif z == 1:
                t = ("ld %s,%s" % (RP[p] if p != 2 else hl, h16(n16))) \
                    if not q else "add %s,%s" % (hl, RP[p] if p != 2 else hl)
                size = 3 if not q else 1
            elif z == 2:
                t = ["ld (bc),a", "ld a,(bc)", "ld (de),a", "ld a,(de)",
                     "ld (%s),%s" % (h16(n16), hl),
                     "ld %s,(%s)" % (hl, h16(n16)),
                     "ld (%s),a" % h16(n16), "ld a,(%s)" % h16(n16)][y]
                size = 3 if y >= 4 else 1
            elif z == 3:
                t = ("inc " if not q else "dec ") + (RP[p] if p != 2 else hl)
            elif z in (4, 5):
                t = ("inc " if z == 4 else "dec ") + r(y)
                size = 2 if ix and y == 6 else 1
            elif z == 6:
                t = "ld %s,%s" % (r(y), h8(b[i + 2] if ix and y == 6 else n8))
                size = 3 if ix and y == 6 else 2
            else:
                t = X0Z7[y]
        else:
            if z == 0:
                t = "ret " + CC[y]
            elif z == 1:
                t = ("pop " + (RP2[p] if p != 2 else hl)) if not q else \
                    ["ret", "exx", "jp (%s)" % hl, "ld sp,%s" % hl][p]
            elif z == 2:
                t = "jp %s,%s" % (CC[y], h16(n16))
                size = 3
            elif z == 3:
                t = ["jp " + h16(n16), "", "out (%s),a" % h8(n8),
                     "in a,(%s)" % h8(n8), "ex (sp),%s" % hl, "ex de,hl",
                     "di", "ei"][y]
                size = 3 if y == 0 else 2 if y in (2, 3) else 1
            elif z == 4:
                t = "call %s,%s" % (CC[y], h16(n16))
                size = 3
            elif z == 5:
                t = ("push " + (RP2[p] if p != 2 else hl)) if not q else \
                    "call " + h16(n16)
                size = 1 if not q else 3
            elif z == 6:
                t = ALU[y] + h8(n8)
                size = 2
            else:
                t = "rst %s" % h8(y * 8)
        out.append("\t" + t + "\n")
        i += size


def real_block():
    # real z80dasm output when it is there, else the imitation; a block of
    # about a tenth of the input, repeated
    have = subprocess.run(["sh", "-c", "command -v z80dasm"],
                          stdout=subprocess.DEVNULL).returncode == 0
    out, n, tmp = [], 0, path + ".piece"
    for b in pieces():
        if have:
            with open(tmp, "wb") as f:
                f.write(b)
            t = subprocess.run(["z80dasm", "-g", "0", tmp], check=True,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL).stdout
        else:
            lines = []
            z80_text(b, lines)
            t = "".join(lines).encode()
        out.append(t)
        n += len(t)
        if n >= SIZE // 10:
            break
    if have:
        os.remove(tmp)
    sys.stderr.write("bench: z80-real from %s\n"
                     % ("z80dasm" if have else "the imitation of z80dasm"))
    return b"".join(out)


make = {"z80-7": lambda: asm_block(0.07), "z80-30": lambda: asm_block(0.3),
        "z80-100": lambda: asm_block(1.0), "hex": hex_block,
        "table": lambda: table_block(True),
        "flat": lambda: table_block(False), "z80-real": real_block}
block = make[kind]()
# the whole input in memory, then written with one write (a few at most,
# where the system cuts a large write short)
data = bytearray(b"[" if kind == "hex" else b"")
while len(data) < SIZE:
    data += block
data = memoryview(data)
fd = os.open(path + ".tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
while data:
    data = data[os.write(fd, data):]
os.close(fd)
os.rename(path + ".tmp", path)
with open(path + ".made", "w") as f:
    f.write("%d\n" % mb)
EOF
}

# gen_line NAME HEAD BODY-BYTE TAIL: a 10 MB single line, written at once
gen_line() {
	[ -s "$D/$1" ] && [ -s "$D/$1.made" ] && return
	python3 - "$D/$1" "$2" "$3" "$4" <<'EOF'
import sys
path, head, body, tail = [a.encode().decode("unicode_escape")
                          for a in sys.argv[1:]]
with open(path, "wb") as f:
    f.write(head.encode() + body.encode() * 10000000 + tail.encode())
open(path + ".made", "w").write("line\n")
EOF
}

for k in z80-real z80-7 z80-30 z80-100 hex table flat; do
	want "$k" && gen "$k"
done
# 10 MB single lines, for the memory figures
gen_line line-hex '[' 'A' ''
gen_line line-text '' 'x' ''
gen_line line-operand 'ld a,(' 'x' ')\n'
gen_line line-row 'key\t' 'v' '\n'

# ---- timing ----

# pairs NAME INPUT FILTER-COMMAND CAT-LIMIT: PAIRS runs of cat and the
# filter, alternating, over $D/INPUT; one line of figures (a limit of 0:
# no target, the line shows the noise)
pairs() {
	python3 - "$PAIRS" "$D/$2" "$1" "$4" "$3" <<'EOF'
import os, shlex, sys, time

pairs, path, name, limit, cmd = int(sys.argv[1]), sys.argv[2], \
    sys.argv[3], float(sys.argv[4]), shlex.split(sys.argv[5])
null = os.open("/dev/null", os.O_WRONLY)
gb = os.path.getsize(path) / 1e9


def run(argv):
    # wall seconds and user seconds of one run, input from the file
    fd = os.open(path, os.O_RDONLY)
    t = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, fd, 0),
                                        (os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, ru = os.wait4(pid, 0)
    t = time.perf_counter() - t
    os.close(fd)
    if status:
        sys.exit("bench: %s ended with status %d" % (argv[0], status))
    return t, ru.ru_utime


run(["cat"])	# in the page cache
run(cmd)
ratio, user, cat = [], [], []
for i in range(pairs):
    c, _ = run(["cat"])
    f, u = run(cmd)
    ratio.append(f / c)
    user.append(u / gb)
    cat.append(c)
ratio.sort()
user.sort()
cat.sort()
m = ratio[pairs // 2]
print("%-15s %-8s %6.2fx %5.2f-%-5.2f %8.3f %7.1f   %s" % (
    name, os.path.basename(path), m, ratio[0], ratio[-1], user[pairs // 2],
    gb / cat[pairs // 2], "(the noise)" if limit <= 0 else "<= %.1f: %s" % (
        limit, "met" if m <= limit else "MISSED")))
EOF
}

# peer NAME INPUT FILTER-COMMAND PEER-COMMAND: median of 3 runs of each,
# and how many times faster the filter is
peer() {
	[ "${BENCH_PEERS:-1}" = 0 ] && return
	python3 - "$D/$2" "$1" "$3" "$4" <<'EOF'
import subprocess, sys, time

path, name, cmd, peer = sys.argv[1:]


def med(c):
    t = []
    for i in range(3):
        s = time.perf_counter()
        subprocess.run(c + " <'%s' >/dev/null" % path, shell=True, check=True)
        t.append(time.perf_counter() - s)
    return sorted(t)[1]


f, p = med(cmd), med(peer)
print("%-15s %-8s %8.3f s, %s %.3f s: %.1fx faster" % (
    name, path.rsplit("/", 1)[-1], f, peer.split()[0], p, p / f))
EOF
}

SEDEXP='s/\((BC|DE|HL|SP)\)/\x01\1\x02/g; s/\([^)]*\)/()/g; s/\x01/(/g; s/\x02/)/g'

echo "$PAIRS pairs of cat and the filter, alternating; input from a file of $MB MB, output to /dev/null"
echo "x cat: the median ratio of wall times, and lowest-highest; user s/GB: the filter's user time"
printf '%-15s %-8s %7s %-11s %8s %7s   %s\n' filter input "x cat" spread "user s/GB" "cat GB/s" target

# the targets: z80norm within 1.6x of cat on real disassembler output,
# 1.5x on a listing with few operands, 2.5x at any density of operands and
# 2.2x with one on every line; hexline within 1.3x; tablook within 1.5x
# on a table where no line matches and 2.5x on a nested table
run() {	# name input command cat-limit
	want "$2" && pairs "$1" "$2" "$3" "$4"
	return 0
}
# cat against itself first: how far apart two runs of the same work fall
for k in $ONLY; do
	pairs cat "$k" cat 0
	break
done
run z80norm z80-real "$BIN/z80norm" 1.6
run z80norm z80-7 "$BIN/z80norm" 1.5
run z80norm z80-30 "$BIN/z80norm" 2.5
run z80norm z80-100 "$BIN/z80norm" 2.2
run hexline hex "$BIN/hexline" 1.3
run tablook table "$BIN/tablook sec7grp13key123" 2.5
run "tablook (flat)" flat "$BIN/tablook key123" 2.5
run "tablook (none)" flat "$BIN/tablook nokey" 1.5

if [ "${BENCH_PEERS:-1}" != 0 ]; then
	echo
	echo "against a peer doing comparable work (medians of 3 runs)"
	p() { want "$2" && peer "$@"; return 0; }
	p z80norm z80-real "$BIN/z80norm" "sed -E '$SEDEXP'"
	p z80norm z80-100 "$BIN/z80norm" "sed -E '$SEDEXP'"
	p hexline hex "$BIN/hexline" "xxd -r -p"
	p tablook table "$BIN/tablook sec7grp13key123" "mawk -F'\\t' '\$1 == \"    key123\" { print \$2 }'"
	p "tablook (flat)" flat "$BIN/tablook key123" "mawk -F'\\t' '\$1 == \"key123\" { print \$2 }'"
fi

# ---- memory ----

rss() { /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }

echo
echo "largest resident size in kB (/usr/bin/time -v)"
printf '%-10s %-28s %10s\n' filter input "max RSS"
mem() { want "$4" && printf '%-10s %-28s %10s\n' "$1" "$2" "$(rss "exec $3 <'$D/$2' >/dev/null")"; return 0; }
mem hexline hex "$BIN/hexline" hex
mem hexline line-hex "$BIN/hexline" hex
mem z80norm z80-100 "$BIN/z80norm" z80-100
mem z80norm line-text "$BIN/z80norm" z80-100
mem z80norm line-operand "$BIN/z80norm" z80-100
mem tablook table "$BIN/tablook sec7grp13key123" table
mem tablook line-row "$BIN/tablook key" table
mem cat z80-100 "cat" z80-100
