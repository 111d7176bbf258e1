#!/usr/bin/env python3
"""A scripted display-pipe client for the pairhost tests.

fakeclient.py MODE LOG: reads the header and the events pairhost sends,
writes one line per event to LOG, and answers as MODE says:
  draw       draws a fixed frame at start and on every redraw request;
             the key q makes it end with status 3
  slow       as draw, but the first frame stops inside a command and is
             finished only after a click has come in meanwhile
  unknown    sends command code 99, then waits for the end of its input
  truncated  sends part of a command 2 and ends
  huge       sends a command 1 whose string never ends, then waits
  stubborn   sends command code 99 and does not end at end of input
"""

import os
import sys
import time

sys.dont_write_bytecode = True    # no cache files in the source tree
from wire import b1, i4, s8, read_byte, read_int, read_str  # noqa: E402


def c1(name):
    return b1(1) + s8(name) + i4(0) + i4(0)


def c2(sx, sy, w, h, dx, dy, label):
    return b1(2) + b"".join(i4(v) for v in (sx, sy, w, h, dx, dy)) + s8(label)


BACKGROUND = 0xFF102030

# the view: a blue first half, a green band of the second half (grey
# background below it), a red square at 200,200 on top, and an image that
# cannot be loaded
FRAME = (b1(3) + b1(0) +
         c1(b"mark:0") + c2(0, 0, 1428, 1984, 0, 0, b"1") +
         c1(b"mark:1") + c2(0, 0, 1428, 1000, 0, 1984, b"2") +
         c1(b"mark:2") + c2(0, 0, 100, 100, 200, 200, b"") +
         c1(b"nosuch.png") + c2(0, 0, 10, 10, 0, 0, b"") +
         b1(3) + b1(1) + b1(5))


class Log:
    def __init__(self, path):
        self.f = open(path, "a")

    def __call__(self, *words):
        self.f.write(" ".join(str(w) for w in words) + "\n")
        self.f.flush()


def send(data):
    os.write(1, data)


def read_n(n):
    out = b""
    while len(out) < n:
        got = os.read(0, n - len(out))
        if not got:
            raise EOFError
        out += got
    return out


def rint():
    return read_int(read_n)


def rstr():
    return read_str(read_n).decode(errors="replace")


def events(log, on_event):
    while True:
        code, k = read_byte(read_n), None
        if code == 2:
            x, y = rint(), rint()
            log("ev2", x, y, rstr())
        elif code == 3:
            k, m = rint(), rint()
            log("ev3", k, m)
        elif code == 4:
            x, y = rint(), rint()
            log("ev4", x, y, read_byte(read_n))
        elif code == 6:
            log("ev6")
        else:
            log("unknown", code)
        on_event(code, k)


def main():
    mode, log = sys.argv[1], Log(sys.argv[2])
    try:
        log("header", read_byte(read_n))
        if mode in ("draw", "slow"):
            send(b1(4) + b1(0) + i4(BACKGROUND))
            if mode == "slow":
                cut = FRAME.index(b1(2))
                send(FRAME[:cut + 10])
                log("paused")
                pending = [FRAME[cut + 10:]]
            else:
                send(FRAME)
                pending = []

            def answer(code, k):
                if pending and code == 4:
                    send(pending.pop())
                    log("finished")
                if code == 6 and not pending:
                    send(FRAME)
                if code == 3 and k == ord("q"):
                    log("quit")
                    sys.exit(3)
            events(log, answer)
        elif mode == "unknown":
            send(b1(99))
            events(log, lambda c, k: None)
        elif mode == "truncated":
            send(b1(2) + b"\0" * 5)
            log("ends")
        elif mode == "huge":
            send(b1(1) + b"x" * 5000)
            events(log, lambda c, k: None)
        elif mode == "stubborn":
            send(b1(99))
            try:
                events(log, lambda c, k: None)
            except EOFError:
                log("eof, staying")
                time.sleep(60)
    except EOFError:
        log("eof")
    return 0


if __name__ == "__main__":
    sys.exit(main())
