#!/bin/sh
# Speed and memory of the text filters, run by hand (not by the tests):
#
#	taskset -c 0,1 sh bench/filters.sh [runs]
#
# Makes 100 MB inputs of each kind in $BENCH_DIR (default build/bench; kept
# for the next run), times each filter, cat and a peer doing comparable
# work on the same input (input from the file, output to /dev/null), and
# prints the medians of several runs with the ratios against the targets.
# Then measures the largest resident size with /usr/bin/time -v on the
# 100 MB inputs and on 10 MB single lines.
#
# One input is real disassembler output: z80dasm (Debian package z80dasm,
# "apt-get install z80dasm") run over 64 KB pieces of the programs in
# /usr/bin.  Without z80dasm that line is left out.
set -eu

RUNS=${1:-5}
D=${BENCH_DIR:-build/bench}
BIN=${BIN:-build}
export LC_ALL=C

for f in tablook z80norm hexline; do
	[ -x "$BIN/$f" ] || { echo "bench: build $BIN/$f first (make $BIN/$f)" >&2; exit 1; }
done
mkdir -p "$D"

# ---- inputs ----

gen() {
	[ -s "$D/$1" ] && return
	echo "bench: making $D/$1" >&2
	python3 - "$D/$1" "$1" <<'EOF'
import os, random, sys

path, kind = sys.argv[1], sys.argv[2]
rnd = random.Random(7)
SIZE = 100 * 1000 * 1000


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
    return b"".join(os.urandom(32).hex().upper().encode() + b"\n"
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


make = {"z80-7": lambda: asm_block(0.07), "z80-30": lambda: asm_block(0.3),
        "z80-100": lambda: asm_block(1.0), "hex": hex_block,
        "table": lambda: table_block(True),
        "flat": lambda: table_block(False)}
block = make[kind]()
with open(path + ".tmp", "wb") as f:
    n = 0
    if kind == "hex":
        f.write(b"[")
    while n < SIZE:
        f.write(block)
        n += len(block)
os.rename(path + ".tmp", path)
EOF
}

# z80dasm over the second 64 KB of each ELF program of at least 128 KB in
# /usr/bin, in name order, then over the third and so on, up to 100 MB
gen_real() {
	[ -s "$D/z80-real" ] && return
	command -v z80dasm >/dev/null || return 0
	echo "bench: making $D/z80-real" >&2
	python3 - "$D/z80-real" <<'EOF'
import os, subprocess, sys

path = sys.argv[1]
SIZE = 100 * 1000 * 1000
PIECE = 65536
progs = []
for n in sorted(os.listdir("/usr/bin")):
    f = os.path.join("/usr/bin", n)
    if os.path.isfile(f) and not os.path.islink(f) \
            and os.path.getsize(f) >= 2 * PIECE:
        with open(f, "rb") as h:
            if h.read(4) == b"\x7fELF":
                progs.append(f)
piece = path + ".piece"
n = 0
k = 1
with open(path + ".tmp", "wb") as out:
    while n < SIZE and progs:
        left = []
        for f in progs:
            with open(f, "rb") as h:
                h.seek(k * PIECE)
                b = h.read(PIECE)
            if len(b) < PIECE:
                continue
            left.append(f)
            with open(piece, "wb") as p:
                p.write(b)
            r = subprocess.run(["z80dasm", "-g", "0", piece], check=True,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
            out.write(r.stdout)
            n += len(r.stdout)
            if n >= SIZE:
                break
        progs = left
        k += 1
os.remove(piece)
os.rename(path + ".tmp", path)
EOF
}

gen_real
gen z80-7
gen z80-30
gen z80-100
gen hex
gen table
gen flat
# 10 MB single lines
[ -s "$D/line-hex" ] || { printf '[' && head -c 5000000 /dev/zero | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F; } >"$D/line-hex"
[ -s "$D/line-text" ] || head -c 10000000 /dev/zero | tr '\0' 'x' >"$D/line-text"
[ -s "$D/line-operand" ] || { printf 'ld a,('; head -c 10000000 /dev/zero | tr '\0' 'x'; printf ')\n'; } >"$D/line-operand"
[ -s "$D/line-row" ] || { printf 'key\t'; head -c 10000000 /dev/zero | tr '\0' 'v'; printf '\n'; } >"$D/line-row"

# ---- timing ----

now() { date +%s%N; }

# median wall time in milliseconds of RUNS runs of a shell command
median() {
	i=0
	: >"$D/times"
	while [ "$i" -lt "$RUNS" ]; do
		s=$(now)
		sh -c "exec $1"
		e=$(now)
		echo $(((e - s) / 1000)) >>"$D/times"
		i=$((i + 1))
	done
	sort -n "$D/times" | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# verdict VALUE OP LIMIT
verdict() { awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN { ok = op == "<=" ? v <= l : v >= l; print ok ? "met" : "MISSED" }'; }

SEDEXP='s/\((BC|DE|HL|SP)\)/\x01\1\x02/g; s/\([^)]*\)/()/g; s/\x01/(/g; s/\x02/)/g'

echo "medians of $RUNS runs, input from a file, output to /dev/null"
printf '%-15s %-6s %9s %9s %9s %-14s %8s %-26s\n' filter input "time/ms" "cat/ms" "x cat" peer "peer/ms" "targets"

bench() {	# name input command peer-name peer-command cat-limit peer-limit
	t=$(median "$3 <'$D/$2' >/dev/null")
	c=$(median "cat <'$D/$2' >/dev/null")
	xc=$(ratio "$t" "$c")
	tgt="cat <= $6: $(verdict "$xc" "<=" "$6")"
	if [ -n "$5" ]; then
		p=$(median "$5 <'$D/$2' >/dev/null")
		xp=$(ratio "$p" "$t")
		tgt="$tgt; ${xp}x faster than peer"
		[ -n "$7" ] && tgt="$tgt (>= $7: $(verdict "$xp" ">=" "$7"))"
	else
		p=-
	fi
	printf '%-15s %-6s %9s %9s %9s %-14s %8s %s\n' "$1" "$2" "$t" "$c" "$xc" "$4" "$p" "$tgt"
}

# the targets: z80norm within 1.8x of cat on real disassembler output,
# 1.5x on a listing with few operands, 2.5x at any density of operands and
# 2.2x with one on every line; hexline within 1.5x; tablook on a nested
# table within 2.5x
if [ -s "$D/z80-real" ]; then
	bench z80norm z80-real "$BIN/z80norm" "sed -E" "sed -E '$SEDEXP'" 1.8 ""
else
	echo "bench: no z80dasm (apt-get install z80dasm): z80-real left out" >&2
fi
bench z80norm z80-7 "$BIN/z80norm" "sed -E" "sed -E '$SEDEXP'" 1.5 ""
bench z80norm z80-30 "$BIN/z80norm" "sed -E" "sed -E '$SEDEXP'" 2.5 ""
bench z80norm z80-100 "$BIN/z80norm" "sed -E" "sed -E '$SEDEXP'" 2.2 ""
bench hexline hex "$BIN/hexline" "xxd -r -p" "xxd -r -p" 1.5 5
bench tablook table "$BIN/tablook sec7grp13key123" "mawk -F'\\t'" "mawk -F'\\t' '\$1 == \"    key123\" { print \$2 }'" 2.5 2
bench "tablook (flat)" flat "$BIN/tablook key123" "mawk -F'\\t'" "mawk -F'\\t' '\$1 == \"key123\" { print \$2 }'" 2.5 2

# ---- memory ----

rss() { /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }

echo
echo "largest resident size in kB (/usr/bin/time -v)"
printf '%-10s %-28s %10s\n' filter input "max RSS"
mem() { printf '%-10s %-28s %10s\n' "$1" "$2" "$(rss "exec $3 <'$D/$2' >/dev/null")"; }
mem hexline hex "$BIN/hexline"
mem hexline line-hex "$BIN/hexline"
mem z80norm z80-100 "$BIN/z80norm"
mem z80norm line-text "$BIN/z80norm"
mem z80norm line-operand "$BIN/z80norm"
mem tablook table "$BIN/tablook sec7grp13key123"
mem tablook line-row "$BIN/tablook key"
mem cat z80-100 "cat"
