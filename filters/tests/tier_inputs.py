"""Inputs for the filters' differential harnesses, beside their seeds:
a few of each filter's kind, long enough to cross the vector kernels'
blocks at many places, in the harnesses' input formats (fuzz/filter_*.cpp).
hexline and z80norm get theirs through a socket that holds all of it
before the run (fuzz/filter_feed.h), so theirs stay well below its
buffer, 60 KB.

    python3 filters/tests/tier_inputs.py DIR

writes DIR/tablook/, DIR/z80norm/ and DIR/hexline/."""
import os
import random
import sys


def pick(rnd, alphabet, weights, n):
    return "".join(rnd.choices(alphabet, weights, k=n)).encode()


def hexline(rnd):
    # hex mode: digits with separators and now and then a bad byte; line
    # mode: text with colons and every kind of line end
    yield b"[" + pick(rnd, ["0", "7", "A", "F", ":", "\n", "\r", "g", "\0"],
                      [30, 30, 30, 30, 4, 4, 2, 1, 1], 60000)
    yield b"[" + pick(rnd, ["1", "B", "\n"], [40, 40, 1], 60000)
    yield b"x" + pick(rnd, ["a", " ", ":", "\n", "\r", "?"],
                      [40, 10, 3, 3, 2, 1], 60000)
    # hex mode in steady lines, as the line kernels take them: runs of
    # lines of one length from 2 to 64 digits (the vector loads' edges),
    # with one kind of line end each; now and then one byte that is no
    # digit at some place, a byte from 0x80 among them (its low 7 bits
    # those of a digit or of a line end)
    odd = b"g@/a\0 \xb0\xb9\xc1\xc6\x8a\xba\x80\xff"
    for end in (b"\n", b"\r\n", b":\n"):
        parts = [b"["]
        size = 1
        while size < 58000:
            n = rnd.choice((2, 30, 32, 34, 48, 62, 64))
            for _ in range(rnd.randrange(5, 40)):
                line = bytearray(pick(rnd, "0123456789ABCDEF", None, n))
                if rnd.random() < 0.05:
                    line[rnd.randrange(n)] = rnd.choice(odd)
                parts.append(bytes(line) + end)
                size += n + len(end)
        yield b"".join(parts)


def z80norm(rnd):
    # operands of every kind, short and long, across lines, unclosed at
    # the end; dense and sparse
    for share in (0.3, 0.02):
        parts = []
        for _ in range(4000):
            parts.append(rnd.choice(["ld a,b\n", "inc hl\n", "nop ", "x"]))
            if rnd.random() < share * 3:
                parts.append(rnd.choice(["(BC)", "(DE)", "(HL)", "(SP)",
                                         "(hl)", "(ix+5)", "((x))", "(B",
                                         "C)", ")", "(0FEh)", "(\n)",
                                         "(" + "y" * rnd.randrange(300) + ")"]))
        yield "".join(parts).encode() + b"(open at the end"
    # each kind of operand at every place of a 64-byte block, in records
    # of whole blocks; an operand opened in one record and closed in the
    # next
    parts = []
    for piece in ("(BC)", "(ix+1)", "((DE)", "(" + "y" * 70 + ")", "(S",
                  "P)"):
        for at in range(64):
            rec = "." * at + piece
            parts.append(rec + " " * ((-len(rec) - 1) % 64) + "\n")
    yield "".join(parts).encode() + b"(open"


def tablook(rnd):
    # the argument byte, the query, then a table of levels and rows in
    # which the query turns up now and then
    for flag, query in ((0, "ab"), (1, "XY"), (0, "")):
        lines = []
        for _ in range(6000):
            r = rnd.random()
            if r < 0.05:
                lines.append(rnd.choice(["a", " -a", "b"]) + "\t"
                             + rnd.choice(["X", "Y"]) + "\t{")
            elif r < 0.09:
                lines.append("\t\t}")
            elif r < 0.2:
                lines.append(rnd.choice(["b", "ab", "  b", ""]) + "\t"
                             + rnd.choice(["Y", "XY", "- v"]))
            else:
                lines.append("k%d\tvalue %d\tmore" % (rnd.randrange(1000),
                                                      rnd.randrange(1000)))
        ends = ["\n", "\r\n", "\r"]
        text = "".join(l + rnd.choice(ends) for l in lines)
        yield bytes([flag]) + query.encode() + b"\n" + text.encode()


def main():
    rnd = random.Random(27)
    for name, make in (("tablook", tablook), ("z80norm", z80norm),
                       ("hexline", hexline)):
        d = os.path.join(sys.argv[1], name)
        os.makedirs(d, exist_ok=True)
        for i, data in enumerate(make(rnd)):
            with open(os.path.join(d, "in%d" % i), "wb") as f:
                f.write(data)


main()
