#!/usr/bin/env python3
"""tablook end to end: levels, rows, trimming, column swap, line ends,
the message, pieces, large tables against a model."""

import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftest import Suite, err, scaled  # noqa: E402

EXTRA = err(b"error: extra closing delim. found\n")

NEST = b"a\tX\t{\nb\tY\n\t\t}\n"
ABC = b"a\tA\t{\nb\tB\t{\nc\tC\n\t\t}\n\t\t}\n"

CASES = [
    # name, arguments, input, expected, status
    ("no query: nothing at all", [], b"k\tv\n", b"", 0),
    ("row inside a level", ["ab"], NEST, b"XY\n", 0),
    ("row key alone misses inside a level", ["b"], NEST, b"", 0),
    ("swapped columns", ["XY", "-"], NEST, b"ab\n", 0),
    ("flag of a dash and more swaps", ["XY", "-x"], NEST, b"ab\n", 0),
    ("flag without a dash does not swap", ["XY", "x"], NEST, b"", 0),
    ("flag without a dash keeps the key column", ["ab", "x-"], NEST,
     b"XY\n", 0),
    ("further arguments are ignored", ["ab", "x", "-"], NEST, b"XY\n", 0),
    ("row at depth 0", ["k"], b"k\tv\n", b"v\n", 0),
    ("case matters", ["K"], b"k\tv\n", b"", 0),
    ("two matches in input order", ["k"], b"k\t1\nj\t0\nk\t2\n",
     b"1\n2\n", 0),
    ("empty line matches the empty query", [""], b"k\tv\n\nj\tw\n",
     b"\n", 0),
    ("empty line inside levels matches the level keys", ["a"],
     b"a\tX\t{\n\n\t\t}\n", b"X\n", 0),
    ("levels concatenate without separators", ["abc"], ABC, b"ABC\n", 0),
    ("a level key missing from the query", ["ac"], ABC, b"", 0),
    ("inner levels alone do not match", ["bc"], ABC, b"", 0),
    ("query shorter than the level key", ["a"], b"ab\tX\t{\n\tv\n", b"", 0),
    ("empty level key", ["k"], b"\tL\t{\nk\tv\n", b"Lv\n", 0),
    ("back in the outer level after a close", ["ac"],
     b"a\tA\t{\nb\tB\t{\n\t\t}\nc\tC\n", b"AC\n", 0),
    ("trimming: spaces before the key", ["k"], b"   k\tv\n", b"v\n", 0),
    ("trimming: a dash keeps the spaces after it", ["k"], b"k\t-  x\n",
     b"  x\n", 0),
    ("trimming: only one dash goes", ["-x"], b"--x\t--y\n", b"-y\n", 0),
    ("trimming: spaces, a dash, then spaces stay", [" k"],
     b" - k\tv\n", b"v\n", 0),
    ("trimming: level cells too", ["ab"], b"  -a\t - X\t{\nb\tY\n",
     b" XY\n", 0),
    ("trimming: trailing spaces stay", ["k "], b"k \tv \n", b"v \n", 0),
    ("extra close at depth 0, run goes on", ["k"], b"\t\t}\nk\tv\n",
     [EXTRA, b"v\n"], 0),
    ("message after the output before it", ["k"],
     b"k\t1\n\t\t}\nk\t2\n\t\t}\n", [b"1\n", EXTRA, b"2\n", EXTRA], 0),
    ("one close too many", ["k"], b"a\tA\t{\n\t\t}\n\t\t}\nk\tv\n",
     [EXTRA, b"v\n"], 0),
    ("unclosed level at the end: no message", ["ak"],
     b"a\tA\t{\nk\tv\n", b"Av\n", 0),
    ("third column must begin with the brace", ["k"],
     b"k\tv\t {\nk\tw\n", b"v\nw\n", 0),
    ("text after the brace", ["ak"], b"a\tA\t{ more\tx\nk\tv\n\t\t}x\n",
     b"Av\n", 0),
    ("other third column: a row", ["k"], b"k\tv\tcomment\n", b"v\n", 0),
    ("missing value column prints an empty line", ["k"], b"k\n", b"\n", 0),
    ("missing key column under the swap", ["", "-"], b"v\n", b"v\n", 0),
    ("line ends: CR, LF, CR LF", ["k"], b"k\t1\rk\t2\nk\t3\r\nk\t4",
     b"1\n2\n3\n4\n", 0),
    ("CR LF counts once, CR CR twice", [""], b"\r\n\n\r\r",
     b"\n\n\n\n", 0),
    ("LF after a CR LF pair ends a line", ["k"], b"k\t1\r\n\nk\t2\n",
     b"1\n2\n", 0),
    ("only CR", [""], b"\r", b"\n", 0),
    ("last line without a line end", ["k"], b"j\t0\nk\tv", b"v\n", 0),
    ("zero byte ends the line early", ["k"], b"k\x00junk\tv\nk\tw\x00x\n",
     b"\nw\n", 0),
    ("a line of one zero byte is an empty line", [""], b"\x00", b"\n", 0),
    ("high bytes pass", [b"\xe9"], b"\xe9\t\xfc\n",
     b"\xfc\n", 0),
    ("empty input", ["k"], b"", b"", 0),
]


def model(args, data):
    """The lookup rule over Python's own split of the input."""
    if not args:
        return b"", b""
    q = args[0] if isinstance(args[0], bytes) else args[0].encode()
    swap = len(args) > 1 and args[1].startswith("-")
    kc, vc = (1, 0) if swap else (0, 1)
    lines = re.split(rb"\r\n|\r|\n", data)
    if lines[-1] == b"":
        lines.pop()
    out = []
    errs = []
    keys = []
    vals = []

    def trim(cell):
        cell = cell.lstrip(b" ")
        return cell[1:] if cell.startswith(b"-") else cell

    for line in lines:
        cols = line.split(b"\x00")[0].split(b"\t")
        col = [trim(c) for c in cols] + [b"", b""]
        if len(cols) > 2 and cols[2].startswith(b"{"):
            keys.append(col[kc])
            vals.append(col[vc])
        elif len(cols) > 2 and cols[2].startswith(b"}"):
            if keys:
                keys.pop()
                vals.pop()
            else:
                errs.append(EXTRA)
        elif b"".join(keys) + col[kc] == q:
            out.append(b"".join(vals) + col[vc] + b"\n")
    return b"".join(out), b"".join(errs)


def gen_table(rnd, rows):
    ends = [b"\n"] * 6 + [b"\r\n", b"\r"]
    words = [b"a", b"b", b"ab", b"", b" a", b"-a", b"--b", b" -b", b"ba"]
    out = []
    depth = 0
    for _ in range(rows):
        r = rnd.random()
        k = rnd.choice(words)
        v = b"v%d" % rnd.randrange(100)
        if r < 0.12 and depth < 6:
            out.append(k + b"\t" + v.upper() + b"\t{")
            depth += 1
        elif r < 0.24:
            out.append(rnd.choice([b"\t\t}", b"x\ty\t}z"]))
            depth = max(depth - 1, 0)
        elif r < 0.26:
            out.append(b"")
        elif r < 0.28:
            out.append(k + b"\t" + v + b"\tnote")
        elif r < 0.29:
            out.append(k + b"\x00\t" + v)
        else:
            out.append(k + b"\t" + v)
        out.append(rnd.choice(ends))
    return b"".join(out)


def gen_near_misses(rnd, groups):
    """Groups of rows whose keys come close to the query "g7key12": the
    same first and last bytes, a byte more or less, spaces and dashes
    around it, other line ends and a zero byte after it."""
    keys = [b"key12", b"key1", b"key122", b"kkey12", b"key12 ", b"key 12",
            b"  key12", b"-key12", b" - key12", b"key12\x00x", b"key2",
            b"Key12"]
    ends = [b"\n"] * 4 + [b"\r\n", b"\r"]
    out = []
    for g in range(groups):
        out.append(b"g%d\tG%d \t{%s" % (g % 10, g, rnd.choice(ends)))
        for r in range(rnd.randrange(1, 40)):
            k = rnd.choice(keys)
            v = rnd.choice([b"v%d" % r, b"{v", b"}v"])
            tail = rnd.choice([b"", b"\tnote", b"\t {"])
            out.append(k + b"\t" + v + tail + rnd.choice(ends))
        if rnd.random() < 0.1:
            out.append(b"\t{\tnot a level" + rnd.choice(ends))
        out.append(b"\t\t}" + rnd.choice(ends))
    return b"".join(out)


def gen_offsets():
    """Rows and level lines after fillers of every length up to beyond two
    of the skim's 64-byte steps.  The skim starts anew after each line it
    cuts, so each line that matters stands at every place of a step, in
    its first and its second half and in the last, short block of a
    chunk."""
    out = []
    for n in range(150):
        if n % 3:
            out.append(b"f" * (n % 37) + b"\tx\n")
        if n:
            out.append(b"g" * n + b"\ty\n")
        out.append(b"key\tv%d\n" % n)
        out.append(b"g" * n + b"\tz\nkey\tA\t{\nkey\tw%d\n" % n
                   + b"g" * (n // 2) + b"\t\t}\n")
    return b"".join(out)


# a rest of the query longer than a skim step: its last byte, and the end
# after it, lie a block or more beyond its first
LONG = b"q" * 40 + b"key" + b"z" * 40


def gen_long_rows():
    """Rows of the long query after fillers of every length up to beyond
    two steps, beside rows a byte shorter and a byte longer, in a level
    and out of one."""
    out = []
    for n in range(140):
        out.append(b"g" * n + b"\ty\n")
        out.append(LONG + b"\tv%d\n" % n)
        out.append(LONG[:-1] + b"\tshort\n" + LONG + b"z\tlong\n")
        if n % 5 == 0:
            out.append(b"L\tA%d\t{\n" % n + b"g" * n + b"\tx\n"
                       + LONG + b"\tw%d\n\t\t}\n" % n)
    return b"".join(out)


def no_args_reads_nothing(s):
    """Without a query the input is left for the next reader."""
    for path, kind in s.progs:
        p = subprocess.run(["sh", "-c", '"$0"; cat', path], input=b"k\tv\n",
                           capture_output=True, timeout=10)
        s.same("no query leaves the input unread [%s]" % kind,
               p.stdout, b"k\tv\n")


def main():
    s = Suite("tablook")
    s.table(CASES)
    no_args_reads_nothing(s)

    s.interactive("each line answered before the next read", ["k"], [
        (b"k\tv\n", b"v\n"), (b"k\tw\r", b"w\n"), (b"\n", b""),
        (b"\nk\tx", b""), (b"\r", b"x\n"), (b"\t\t}\n", EXTRA),
        (b"k\ty", b"")], tail=b"y\n")
    s.interactive("an LF read apart from its CR is dropped", [""], [
        (b"\r", b"\n"), (b"\n", b""), (b"\n", b"\n"), (b"\r", b"\n"),
        (b"\r", b"\n"), (b"\n", b"")])

    rnd = random.Random(21)
    table = gen_table(rnd, scaled(60000))
    for args in (["aab"], ["ba"], [""], ["V3v7", "-"], ["v1", "-"]):
        s.large("large table, query %r" % args, args, table,
                lambda d, a=args: model(a, d))

    # most lines are rows that cannot match: those that come close
    near = gen_near_misses(rnd, scaled(30000))
    for args in (["g7key12"], ["G7 v3", "-"], ["G7 {v", "-"], ["g7"]):
        s.large("near misses, query %r" % args, args, near,
                lambda d, a=args: model(a, d))

    # the lines that matter at every place of the skim's blocks, and the
    # input ending at every place of its last block
    offsets = gen_offsets()
    for args in (["key"], ["keykey"], ["v7", "-"], ["nokey"]):
        s.large("lines at every place of a block, query %r" % args, args,
                offsets, lambda d, a=args: model(a, d))
    for cut in range(len(offsets) - 70, len(offsets) + 1, 7):
        s.large("input ending %d bytes short" % (len(offsets) - cut),
                ["key"], offsets[:cut], lambda d: model(["key"], d))
    # the first line is cut before the skim begins; a last row without a
    # value then ends the input at every place of the skim's last block
    for n in range(0, 72, 3):
        for q in (b"k", b"key", LONG):
            data = b"a\tb\n" + b"g" * n + b"\tx\n" + q + b"\n"
            name = "%r" % q if len(q) < 10 else "of %d bytes" % len(q)
            s.large("last row %d bytes into the skim, query %s" % (n + 3, name),
                    [q], data, lambda d, a=[q]: model(a, d))

    long_rows = gen_long_rows()
    for q in (LONG, b"L" + LONG):
        s.large("long query at every place of a block, %d bytes" % len(q),
                [q], long_rows, lambda d, a=[q]: model(a, d))

    # the first byte of the query common for stretches longer than the
    # skim goes without its first look, then rare, with matches in both
    parts = []
    for i in range(6):
        parts.append(b"".join(b"zz%d\tv\n" % j for j in range(scaled(40000))))
        parts.append(b"zq\tHIT%d\n" % i)
        parts.append(b"".join(b"a%d\tb\n" % j for j in range(scaled(30000))))
        parts.append(b"zq\tAGAIN%d\n" % i)
    data = b"".join(parts)
    s.large("first byte common, then rare", ["zq"], data,
            lambda d: model(["zq"], d))

    # lines longer than any read, in a level value and in a matching row
    big = b"x" * 300000
    data = b"a\t" + big + b"\t{\r\n" + b"k\t" + big + b"\r\n" + b"k\tv"
    s.large("long lines", ["ak"], data, lambda d: model(["ak"], d))

    # levels far deeper than a table needs, closed and opened again: the
    # sanitizer build ran out of memory here when the level arrays grew
    # one element at a time
    deep = 30000
    nest = b"k\tv\t{\n" * deep + b"k\tx\n"
    data = nest + b"\t\t}\n" * deep + nest
    s.large("deep nesting", ["k" * (deep + 1)], data,
            lambda d: ((b"v" * deep + b"x\n") * 2, b""))

    rows = b"a\tA\t{\n" + b"".join(b"k\tv%d\n" % i for i in range(40000))
    s.io_errors(["ak"], rows, model(["ak"], rows)[0],
                message_input=b"\t\t}\n")

    s.summary()


main()
