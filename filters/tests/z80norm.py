#!/usr/bin/env python3
"""z80norm end to end: operands, registers, nesting, open operands,
pieces, large inputs against a model."""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftest import Suite, scaled  # noqa: E402

REGS = (b"(BC)", b"(DE)", b"(HL)", b"(SP)")

KEPT = None  # the expected output is the input

# name, input, expected: no arguments, status 0
PLAIN = [
    ("empty input", b"", KEPT),
    ("indexed operand", b"ld a,(ix+5)\n", b"ld a,()\n"),
    ("port operand", b"out (0FEh),a\n", b"out (),a\n"),
    ("register operands stay", b"jp (HL)\nld (BC),a\n(DE)(SP)", KEPT),
    ("lower-case register is not one", b"ld (hl),a\n", b"ld (),a\n"),
    ("mixed case is not one", b"ld (Hl),a\n", b"ld (),a\n"),
    ("near misses", b"(B)(BCD)(IX)(AF)( HL)()", b"()()()()()()"),
    ("nested opening belongs to the operand", b"((x))", b"())"),
    ("register text after a nested opening", b"((BC)", b"()"),
    ("closing outside an operand is copied", b") x) (1))", b") x) ())"),
    ("operand across a line end", b"(BC\n)\n", b"()\n"),
    ("open operand kept at the end", b"ld a,(ix+5\nnop\n", KEPT),
    ("open operand after a closed one", b"(1) (2", b"() (2"),
    ("a lone opening", b"(", KEPT),
    ("zero byte inside an operand", b"(B\x00C)(\x00)", b"()()"),
    ("zero byte in an open operand is kept", b"x(\x00y", KEPT),
    ("zero and high bytes outside", b"\x00\xff(\xfe)\x00", b"\x00\xff()\x00"),
]

CASES = [(name, [], data, data if want is KEPT else want, 0)
         for name, data, want in PLAIN] + [
    # name, arguments, input, expected, status
    ("arguments are ignored", ["-a", "x"], b"(1)", b"()", 0),
]


def model(data):
    """Every "(" up to the next ")" is an operand; an open one stays."""
    out = []
    i = 0
    while True:
        j = data.find(b"(", i)
        if j < 0:
            out.append(data[i:])
            break
        out.append(data[i:j])
        k = data.find(b")", j)
        if k < 0:
            out.append(data[j:])
            break
        opnd = data[j:k + 1]
        out.append(opnd if opnd in REGS else b"()")
        i = k + 1
    return b"".join(out), b""


def gen_asm(rnd, lines):
    ops = [b"(BC)", b"(DE)", b"(HL)", b"(SP)", b"(hl)", b"(ix+%d)",
           b"(iy-%d)", b"(0%dh)", b"((%d))", b"(%d", b"%d)", b"(\r\n)"]
    out = []
    for _ in range(lines):
        op = rnd.choice(ops)
        if b"%d" in op:
            op = op % rnd.randrange(1000)
        out.append(b"\tld a,%s ; %d\n" % (op, rnd.randrange(99)))
    return b"".join(out)


def gen_density(rnd, lines):
    """Stretches of listing with few operands and with one on every line,
    each longer than a read, so that the text changes character between
    and within reads; operands and registers fall on every offset."""
    out = []
    share = 0.0
    for i in range(lines):
        if i % 9000 == 0:
            share = rnd.choice((0.0, 0.02, 0.07, 0.5, 1.0))
        if rnd.random() < share:
            op = rnd.choice((b"(BC)", b"(HL)", b"(SP)", b"(DE)", b"(ix+%d)",
                             b"(0%dh)", b"((%d)", b"(H%d)", b"(\n%d)"))
            if b"%d" in op:
                op = op % rnd.randrange(300)
        else:
            op = rnd.choice((b"a,b", b"hl,%d" % rnd.randrange(9999), b"de",
                             b"x)"))
        out.append(b"%04X%s ld %s\n" % (i & 0xFFFF, b" " * rnd.randrange(9),
                                         op))
    return b"".join(out)


def gen_dense_long(rnd, lines):
    """An operand on every line, some longer than 32 bytes, some two or
    three to a line: whole stretches of 32 bytes dropped, drops that run
    to the end of one, several in one, registers among them."""
    out = []
    for i in range(lines):
        parts = []
        for _ in range(rnd.choice((1, 1, 1, 2, 3))):
            r = rnd.random()
            if r < 0.3:
                parts.append(rnd.choice((b"(BC)", b"(DE)", b"(HL)", b"(SP)")))
            elif r < 0.6:
                parts.append(b"(" + b"y" * rnd.randrange(20, 120) + b")")
            else:
                parts.append(b"(%d)" % rnd.randrange(100000))
        out.append(b"%d%s ld %s\n" % (i, b" " * rnd.randrange(5),
                                        b",".join(parts)))
    return b"".join(out)


# pieces put at every place of two blocks of 64 bytes (the widest
# kernel's): register words and other operands that start, end or lie
# across a block's edge, a "(" in an operand, and an operand opened in
# one record and closed in the next, over an edge
EDGE_PIECES = (b"(BC)", b"(SP)", b"(ix+1)", b"((HL)", b"(B)",
               b"(" + b"y" * 70 + b")", b"x)", b"(D", b"E)")


def gen_edges():
    """Each piece at each of 128 places of records 64-byte aligned from
    the start of the input, so that in a read of the whole it falls at
    every place of a block, and at both sides of an edge."""
    out = []
    for piece in EDGE_PIECES:
        for at in range(128):
            rec = b"." * at + piece
            out.append(rec + b" " * ((-len(rec) - 1) % 64) + b"\n")
    return b"".join(out)


# pieces that need the register-word check, each alone among more than
# a sample's worth of a listing with lower-case registers, at every place
# of a 64-byte block: text that the kernel looking for register words only
# after a "(" before B, D, H or S takes, with a block it must check
LEAN_PIECES = (b"(BC)", b"(SP)", b"(Bx)", b"((HL)", b"(D", b"E)", b"(S")
LEAN_GAP = 4160


def gen_lean(rnd):
    """Each piece at each of 64 places of a record 64-byte aligned from
    the start of the input, with more than LEAN_GAP bytes of lower-case
    listing after it (an operand every dozen bytes or so), so that no
    4096 bytes hold two pieces."""
    ops = (b"(hl)", b"(ix+%d)", b"(iy-%d)", b"(0%dh)", b"(c)", b"(de)",
           b"((%d)", b"(sp)")
    out = []
    for piece in LEAN_PIECES:
        for at in range(64):
            rec = b"." * at + piece
            out.append(rec + b" " * ((-len(rec) - 1) % 64) + b"\n")
            n = 0
            while n < LEAN_GAP:
                op = rnd.choice(ops)
                if b"%d" in op:
                    op = op % rnd.randrange(256)
                line = b"\tld a,%s\n" % op
                out.append(line)
                n += len(line)
            out.append(b";" * ((-n - 1) % 64) + b"\n")
    return b"".join(out)


def main():
    s = Suite("z80norm")
    s.table(CASES)

    s.interactive("text and operands out before the next read", [], [
        (b"ld a,(ix", b"ld a,"), (b"+5", b""), (b")\n", b"()\n"),
        (b"(H", b""), (b"L)", b"(HL)"), (b"(open", b"")], tail=b"(open")

    rnd = random.Random(80)
    s.large("large assembly text against the model", [],
            gen_asm(rnd, scaled(40000)), model)
    s.large("changing density against the model", [],
            gen_density(rnd, scaled(120000)), model)
    s.large("long and many operands against the model", [],
            gen_dense_long(rnd, scaled(60000)), model)
    # one operand far longer than any read, closed and then left open
    long = b"x" * 700000
    s.large("long operands against the model", [],
            b"a(" + long + b")b(" + long + b"\n", model)

    # the pieces at every place of a block, and the input ending at every
    # place of its last block (the kernels' last block of fewer bytes)
    edges = gen_edges()
    s.large("pieces at every place of a 64-byte block", [], edges, model)
    for cut in range(len(edges) - 200, len(edges) + 1, 3):
        s.large("input ending %d bytes short" % (len(edges) - cut), [],
                edges[:cut], model)

    s.large("register words alone in lower-case text", [], gen_lean(rnd),
            model)

    asm = gen_asm(rnd, 20000)
    s.io_errors([], asm, model(asm)[0])

    s.summary()


main()
