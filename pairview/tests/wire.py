"""The fields of the display pipe, for the tests on both of its ends: a
byte; an int, 4 bytes, least significant first; a string, the text with
each of its line feeds sent as a blank (so that the only line feed is the
terminator), one line feed, then blanks up to the next multiple of 8.

The readers take a function that returns exactly n bytes (or raises); a
received string ends at its first line feed or carriage return, and the
rest of that 8-byte block is skipped."""

import struct

BLOCK = 8


def b1(v):
    return bytes([v & 0xff])


def i4(v):
    return struct.pack("<I", v & 0xffffffff)


def s8(text):
    text = text.replace(b"\n", b" ")
    return text + b"\n" + b" " * ((BLOCK - (len(text) + 1) % BLOCK) % BLOCK)


def read_byte(read_n):
    return read_n(1)[0]


def read_int(read_n):
    return struct.unpack("<i", read_n(4))[0]


def read_str(read_n):
    s = b""
    while True:
        s += read_n(BLOCK)
        ends = [s.index(c) for c in (b"\n", b"\r") if c in s]
        if ends:
            return s[:min(ends)]
