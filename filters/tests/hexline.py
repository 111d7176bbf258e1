#!/usr/bin/env python3
"""hexline end to end: modes, digits, both messages, pieces, a large input,
read and write errors."""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftest import Suite, err, scaled  # noqa: E402

INV = err(b"hexline: invalid input\n")
BND = err(b"hexline: boundary error\n")
HM = b"\xbbm"
LM = b"\xbbl"

CASES = [
    # name, arguments, input, expected, status
    ("empty input: no header", [], b"", b"", 0),
    ("hex: header only", [], b"[", HM, 0),
    ("hex: colon and LF between pairs, last digit dropped", [],
     b"[41:42\n4", HM + b"AB", 0),
    ("hex: every digit", [], b"[0123456789ABCDEF",
     HM + bytes([0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF]), 0),
    ("hex: FF and 00", [], b"[FF00\r\n", HM + b"\xff\x00", 0),
    ("hex: LF inside a pair", [], b"[4\n1", [HM, BND, b"A"], 0),
    ("hex: colon inside a pair", [], b"[4:1", [HM, BND, b"A"], 0),
    ("hex: CR LF inside a pair, two messages", [], b"[4\r\n1",
     [HM, BND, BND, b"A"], 0),
    ("hex: invalid g counts as 0", [], b"[4g", [HM, INV, b"\x40"], 0),
    ("hex: lower-case digit is invalid", [], b"[4a", [HM, INV, b"\x40"], 0),
    ("hex: zero byte is invalid", [], b"[\x004", [HM, INV, b"\x04"], 0),
    ("hex: invalid high digit", [], b"[ 1", [HM, INV, b"\x01"], 0),
    ("hex: messages between output bytes", [], b"[41g0 42",
     [HM, b"A", INV, b"\x00", INV, b"\x04"], 0),
    ("hex: a later [ is invalid", [], b"[[1", [HM, INV, b"\x01"], 0),
    ("hex: arguments are ignored", ["-x", "y"], b"[41", HM + b"A", 0),
    ("line: header only", [], b"x", LM, 0),
    ("line: first byte dropped, colon swallows LF", [],
     b"xab\ncd:\ne", LM + b"ab?cde", 0),
    ("line: CR LF gives two marks", [], b"xa\r\nb", LM + b"a??b", 0),
    ("line: CR LF after a colon gives one", [], b"xa:\r\nb",
     LM + b"a?b", 0),
    ("line: a colon inside text is dropped", [], b"xa:b", LM + b"ab", 0),
    ("line: only the line end right after the colon goes", [],
     b"x::\n\n", LM + b"?", 0),
    ("line: a first LF is dropped like any first byte", [], b"\nab\n",
     LM + b"ab?", 0),
    ("line: [ after the first byte is text", [], b"x[41", LM + b"[41", 0),
    ("line: zero and high bytes copied, hex is not checked", [],
     b"x\x00\xffg", LM + b"\x00\xffg", 0),
]


def model(data):
    """The decoding rule, written out byte by byte."""
    out = bytearray()
    errs = bytearray()
    if not data:
        return b"", b""
    if data[0] == ord("["):
        out += HM
        digit = {c: i for i, c in enumerate(b"0123456789ABCDEF")}
        high = None
        for c in data[1:]:
            if c in b"\r\n:":
                if high is not None:
                    errs += BND
                continue
            if c not in digit:
                errs += INV
            v = digit.get(c, 0)
            if high is None:
                high = v << 4
            else:
                out.append(high | v)
                high = None
    else:
        out += LM
        colon = False
        for c in data[1:]:
            if c in b"\r\n":
                if not colon:
                    out += b"?"
                colon = False
            elif c == ord(":"):
                colon = True
            else:
                out.append(c)
                colon = False
    return bytes(out), bytes(errs)


# every byte that is no digit and no separator: the vector tiers tell
# digits by their nibbles, so most of these share one with a digit
NOT_DIGITS = bytes(c for c in range(256)
                   if c not in b"0123456789ABCDEF\r\n:")


def gen_hex(rnd, size):
    parts = [b"["]
    n = 1
    while n < size:
        r = rnd.random()
        if r < 0.90:
            p = rnd.choice(b"0123456789ABCDEF")
        elif r < 0.95:
            p = rnd.choice(b"\r\n:")
        else:
            p = rnd.choice(NOT_DIGITS)
        parts.append(bytes([p]))
        n += 1
    return b"".join(parts)


def gen_text(rnd, size):
    alphabet = b"abc ld(),:;\r\n\x00\xbb"
    return b"t" + bytes(rnd.choice(alphabet) for _ in range(size))


def gen_lines(rnd, lines):
    """Lines of hex digits mostly as long as the one before, now and then
    another length, CR LF, a blank line, an odd digit count (a boundary
    error) or a bad digit."""
    out = [b"["]
    n = 64
    for _ in range(lines):
        r = rnd.random()
        if r < 0.02:
            n = rnd.randrange(0, 90)
        line = bytes(rnd.choice(b"0123456789ABCDEF") for _ in range(n))
        if r > 0.995:
            line = line[:5] + b"a" + line[6:]
        end = b"\r\n" if 0.3 < r < 0.32 else b"\n\n" if r > 0.99 else b"\n"
        out.append(line + end)
    return b"".join(out)


def gen_near(rnd):
    """Steady lines of 2 digits (the shortest the line kernels take) and of
    30 to 64, now and then one byte that is no digit (or is a line end or
    colon) put at each position in turn; those that share a nibble with
    the digits, or their low 7 bits, first."""
    near = b"/;?@GIO`af\x00\x01\x06\x10\x19\x3a\x47\xb0\xb9\xc1\xc6\xff\r"
    near += bytes(c for c in NOT_DIGITS if c not in near)
    out = [b"["]
    k = 0
    for n in (2, 30, 32, 34, 62, 64):
        for end in (b"\n", b"\r\n"):
            for i in range(n):
                for bad in (False, False, True):
                    line = bytearray(rnd.choice(b"0123456789ABCDEF")
                                     for _ in range(n))
                    if bad:
                        line[i] = near[k % len(near)]
                        k += 1
                    out.append(bytes(line) + end)
    return b"".join(out)


def gen_every(rnd):
    """Lines of 64 digits, each with one byte that is no digit at one
    place: every such byte at every place, a clean line after each."""
    out = [b"["]
    for i in range(64):
        for c in NOT_DIGITS:
            line = bytearray(rnd.choice(b"0123456789ABCDEF")
                             for _ in range(64))
            line[i] = c
            out.append(bytes(line) + b"\n")
            out.append(bytes(rnd.choice(b"0123456789ABCDEF")
                             for _ in range(64)) + b"\n")
    return b"".join(out)


def main():
    s = Suite("hexline")
    s.table(CASES)

    s.interactive("hex: each byte out before the next read", [], [
        (b"[", HM), (b"4", b""), (b"1", b"A"), (b"4\n", BND),
        (b"2", b"B"), (b"g", INV), (b"0", b"\x00")])
    s.interactive("line: each byte out before the next read", [], [
        (b"xab", LM + b"ab"), (b":", b""), (b"\r", b""), (b"\n", b"?"),
        (b"c", b"c")])

    rnd = random.Random(4)
    s.large("large hex input against the model", [],
            gen_hex(rnd, scaled(600000)), model)
    s.large("large text input against the model", [],
            gen_text(rnd, scaled(600000)), model)
    s.large("hex lines of steady and changing length", [],
            gen_lines(rnd, scaled(20000)), model)
    s.large("steady hex lines with a near miss at each place", [],
            gen_near(rnd), model)
    s.large("64-digit lines with every other byte at every place", [],
            gen_every(rnd), model)
    # pairs across every read: an odd-length first chunk in a big input
    s.large("long clean hex run", [],
            b"[" + b"0123456789ABCDEF" * 40000 + b"\n", model)

    text = b"x" + b"abc:\ndef\r\n" * 30000
    s.io_errors([], text, model(text)[0], message_input=b"[4g")

    s.summary()


main()
