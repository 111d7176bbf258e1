#!/usr/bin/env python3
"""pairview and pairfield on the wire: each case starts the program with
pipes, sends a header and events, closes its input and compares the whole
output, byte for byte, with the expected command stream.  Every case runs
against the release build and the sanitizer build."""

import fcntl
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True    # no cache files in the source tree
from tally import ok, summary  # noqa: E402
from wire import b1, i4, s8  # noqa: E402

BUILDS = [
    ("release", "build/pairview", "build/pairfield"),
    ("san", "build/tests/pairview-san/pairview", "build/tests/pairview-san/pairfield"),
]


# ---- host to pairview ----

def hdr(h=0, extra=None):
    return b1(h) + (b1(extra) if extra is not None else b"")


def ev2(label, a=0, b=0):
    return b1(2) + i4(a) + i4(b) + s8(label)


def key(k, mods=0x1000):
    return b1(3) + i4(k) + i4(mods)


def click(x, y, button=1):
    return b1(4) + i4(x) + i4(y) + b1(button)


def ev5(sub, text=b"", a=0, b=0):
    return b1(5) + b1(sub) + (s8(text) + i4(a) + i4(b) if sub in (3, 4) else b"")


EV6 = b1(6)
F1 = 0x4000003A

# ---- pairview to host ----

def c1(name):
    return b1(1) + s8(name) + i4(0) + i4(0)


def c2(sx, sy, w, h, dx, dy, label=b""):
    return b1(2) + b"".join(i4(v) for v in (sx, sy, w, h, dx, dy)) + s8(label)


def c3(v):
    return b1(3) + b1(v)


C5 = b1(5)
STARTUP = (b1(4) + b1(0) + i4(0xFFC0C0C0) + b1(6) + b1(7) + b1(72) +
           c1(b"mark:2") + b1(13) + b1(1) + i4(0) + c3(0))
N1, N2 = b"first.png", b"second.png"


def frame(sel=b"", n1=N1, n2=N2):
    return (c3(0) + c1(n1) + c2(0, 0, 1428, 1984, 0, 0, b"1") +
            c1(n2) + c2(0, 0, 1428, 1984, 0, 1984, b"2") + sel + c3(1) + C5)


GLYPH_Y = (1403, 547, 3387)     # first, reference, second-image grid


def selection(markers, srcs, grids=(0, 1, 2), n1=N1):
    """the selection drawn for the given grids: marker destinations per
    grid, then the two glyphs cut from srcs (high digit, low digit)"""
    out = b""
    for g in grids:
        out += c1(b"mark:2") + c2(0, 0, 37, 37, *markers[g]) + c3(9) + c1(n1)
        out += c2(srcs[0][0], srcs[0][1], 16, 37, 461, GLYPH_Y[g]) + c3(8)
        out += c2(srcs[1][0], srcs[1][1], 16, 37, 477, GLYPH_Y[g]) + c3(8)
    return out


# worked selections: marker destination in the first, reference and
# second-image grids; glyph sources of the high and the low digit
PICK = {
    "00": ([(105, 1756), (105, 900), (105, 3740)], [(115, 937), (115, 937)]),
    "41": ([(701, 1756), (701, 900), (701, 3740)], [(189, 937), (301, 937)]),
    "81": ([(291, 1346), (291, 490), (291, 3330)], [(115, 751), (301, 937)]),
    "FF": ([(812, 1048), (812, 192), (812, 3032)], [(413, 751), (413, 751)]),
    "1C": ([(179, 1533), (179, 677), (179, 3517)], [(301, 937), (189, 751)]),
}


def sel(name, grids=(0, 1, 2)):
    return selection(*PICK[name], grids=grids)


def run(prog, args, data, argv0=None, timeout=10, **kw):
    p = subprocess.run([argv0 or prog] + args, executable=prog, input=data,
                       capture_output=True, timeout=timeout, **kw)
    return p.returncode, p.stdout, p.stderr


def describe(got, want):
    n = 0
    while n < min(len(got), len(want)) and got[n] == want[n]:
        n += 1
    return ("%d bytes, expected %d; first difference at %d:\n  got  %r\n  want %r"
            % (len(got), len(want), n, got[n:n + 48], want[n:n + 48]))


def same(got, want, name):
    ok(got == want, name, "" if got == want else describe(got, want))


# ---- cases: (name, arguments, input, expected output[, stderr]) ----
# every run ends at end of input with status 1

CASES = [
    ("start-up, no events", [N1, N2], hdr(), STARTUP),
    ("header 1 takes one more byte", [N1, N2], hdr(1, 6) + EV6, STARTUP + frame()),
    ("header other than 1 is one byte", [N1, N2], hdr(2) + EV6, STARTUP + frame()),
    ("no names", [], hdr() + EV6, b1(4) + b1(0) + i4(0xFFC0C0C0),
     b"please provide the image filenames\n"),
    ("one name", [N1], hdr(), b1(4) + b1(0) + i4(0xFFC0C0C0),
     b"please provide the image filenames\n"),
    ("redraw: a frame with nothing picked", [N1, N2], hdr() + EV6, STARTUP + frame()),
    ("unlisted event codes consume one byte", [N1, N2],
     hdr() + b"\x00\x01\x07\x63\xff" + EV6, STARTUP + frame()),
    ("event 5 with a string and two ints", [N1, N2],
     hdr() + ev5(3, b"note", 1, 2) + ev5(4, b"x" * 20, 3, 4) + EV6, STARTUP + frame()),
    ("event 5, other subs, one byte", [N1, N2],
     hdr() + ev5(1) + ev5(6) + EV6, STARTUP + frame()),

    # clicks
    ("click on the first grid's corner picks 00", [N1, N2],
     hdr() + click(105, 1793), STARTUP + frame(sel("00"))),
    ("click left of and below the grid truncates to 00", [N1, N2],
     hdr() + click(86, 1800), STARTUP + frame(sel("00"))),
    ("click on raw cell 19,19 picks FF", [N1, N2],
     hdr() + click(848, 1050), STARTUP + frame(sel("FF"))),
    ("click in the reference grid picks 81 there", [N1, N2],
     hdr() + click(300, 500) + EV6,
     STARTUP + frame(sel("81", grids=(1, 2))) + frame(sel("81"))),
    ("click in the middle gap clears the selection", [N1, N2],
     hdr() + click(105, 1793) + click(300, 1400) + EV6,
     STARTUP + frame(sel("00")) + frame(sel("00")) + frame()),
    ("click outside every grid with nothing picked", [N1, N2],
     hdr() + click(1000, 10) + EV6, STARTUP + frame() + frame()),
    ("clicks far outside, no overflow", [N1, N2],
     hdr() + click(0x7FFFFFFF, -0x80000000) + click(-0x80000000, 0x7FFFFFFF),
     STARTUP + frame() + frame()),

    # label reports after clicks
    ("label 1 after a click redraws, changes nothing", [N1, N2],
     hdr() + click(848, 1050) + ev2(b"1"),
     STARTUP + frame(sel("FF")) + frame(sel("FF"))),
    ("empty label does nothing and keeps the click", [N1, N2],
     hdr() + click(848, 1050) + ev2(b"") + ev2(b"2") + ev2(b"2"),
     STARTUP + frame(sel("FF")) + frame(sel("FF"))),
    ("label without a click does nothing", [N1, N2],
     hdr() + ev2(b"1") + ev2(b"0"), STARTUP),
    ("label 0 after a click clears the selection", [N1, N2],
     hdr() + click(848, 1050) + ev2(b"0") + EV6,
     STARTUP + frame(sel("FF")) + frame(sel("FF")) + frame()),

    # typing
    ("typing 4 then 1 picks 41", [N1, N2],
     hdr() + key(ord("4")) + key(ord("1")), STARTUP + frame(sel("41"))),
    ("a single digit sends nothing", [N1, N2], hdr() + key(ord("4")), STARTUP),
    ("A and plain c are no digits, Alt c is", [N1, N2],
     hdr() + key(0x41) + key(ord("c")) + key(ord("1")) + key(ord("c"), 0x1100),
     STARTUP + frame(sel("1C"))),
    ("digits need exactly NumLock", [N1, N2],
     hdr() + key(ord("4"), 0) + key(ord("4"), 0x1001) + key(ord("4"), 0x1100) +
     key(ord("4"), 0x3000) + EV6, STARTUP + frame()),
    ("key code low byte counts", [N1, N2],
     hdr() + key(0x134) + key(0x231), STARTUP + frame(sel("41"))),
    ("n redraws and changes nothing", [N1, N2],
     hdr() + key(ord("4")) + key(ord("n")) + key(ord("1")) + key(ord("n")),
     STARTUP + frame() + frame(sel("41")) + frame(sel("41"))),
    ("a digit typed before a click still counts", [N1, N2],
     hdr() + key(ord("4")) + click(848, 1050) + key(ord("1")),
     STARTUP + frame(sel("FF")) + frame(sel("41"))),
    ("typing replaces a clicked selection", [N1, N2],
     hdr() + click(105, 1793) + key(ord("f")) + key(ord("f")),
     STARTUP + frame(sel("00")) + frame(sel("FF"))),

    # tracing
    ("tracing: F1 toggles and is not traced", [N1, N2],
     hdr() + key(F1) + key(120, 0) + key(F1, 0) + key(F1) + key(121, 0),
     STARTUP, b"I key 120 0\nI key 1073741882 0\n"),

    # strings of 0, 7, 8 and 600 bytes, and a line feed, in file names
    ("empty file name", [b"", N2], hdr() + EV6, STARTUP + frame(n1=b"")),
    ("7-byte file name", [b"abcdefg", N2], hdr() + EV6, STARTUP + frame(n1=b"abcdefg")),
    ("8-byte file name", [b"abcdefgh", N2], hdr() + EV6, STARTUP + frame(n1=b"abcdefgh")),
    ("600-byte file name", [N1, b"p" * 600], hdr() + EV6, STARTUP + frame(n2=b"p" * 600)),
    ("line feed in a file name is sent as a blank, every frame", [b"a\nb", N2],
     hdr() + EV6 + EV6, STARTUP + frame(n1=b"a\nb") * 2),
    ("600-byte label after a click keeps the stream in step", [N1, N2],
     hdr() + click(848, 1050) + ev2(b"z" * 512 + b"1" * 88) + EV6,
     STARTUP + frame(sel("FF")) * 3),
    ("label ending in carriage return", [N1, N2],
     hdr() + click(848, 1050) + b1(2) + i4(0) + i4(0) + b"0\r\n     " + EV6,
     STARTUP + frame(sel("FF")) * 2 + frame()),
]

# literal wire forms, not built with s8()
FIELD_CASES = [
    ("char wr 0x141", ["char", "wr", "0x141"], b"", b"\x41", b""),
    ("char wr 300", ["char", "wr", "300"], b"", b"\x2c", b""),
    ("int wr 1", ["int", "wr", "1"], b"", b"\x01\x00\x00\x00", b""),
    ("int wr -1", ["int", "wr", "-1"], b"", b"\xff\xff\xff\xff", b""),
    ("int wr octal and hex", ["int", "wr", "010", "int", "wr", "0x10"], b"",
     b"\x08\x00\x00\x00\x10\x00\x00\x00", b""),
    ("str wr empty", ["str", "wr", ""], b"", b"\n       ", b""),
    ("str wr 7 bytes", ["str", "wr", "abcdefg"], b"", b"abcdefg\n", b""),
    ("str wr 8 bytes", ["str", "wr", "abcdefgh"], b"", b"abcdefgh\n       ", b""),
    ("str wr line feed", ["str", "wr", "a\nb"], b"", b"a b\n    ", b""),
    ("str wr 600 bytes", ["str", "wr", "q" * 600], b"", b"q" * 600 + b"\n" + b" " * 7, b""),
    ("char rd 0xff", ["char", "rd"], b"\xff", b"255\n", b""),
    ("int rd", ["int", "rd", "int", "rd"], b"\x01\x00\x00\x00\xfe\xff\xff\xff", b"1\n-2\n", b""),
    ("str rd, carriage return", ["str", "rd"], b"ab\r\n    ", b"ab\n", b""),
    ("str rd empty", ["str", "rd", "char", "rd"], b"\n       \x07", b"\n7\n", b""),
    ("str rd 600 bytes keeps the tail", ["str", "rd", "int", "rd"],
     b"h" * 512 + b"t" * 88 + b"\n" + b" " * 7 + i4(7), b"t" * 88 + b"\n7\n", b""),
    ("worked example", ["int", "rd", "str", "wr", "hello"], i4(42), b"42\nhello\n  ", b""),
    ("bad type, rd consumed, nothing read", ["foo", "rd"], b"\x05", b"",
     b"invalid type specified\n", 0),
    ("bad type, wr value becomes a type", ["foo", "wr", "int"], b"", b"",
     b"invalid type specified\n"),
    ("int wr at the end does nothing", ["int", "wr"], b"", b"", b""),
    ("int 7", ["int", "7"], b"", b"", b"invalid type specified\n"),
    ("bad type between good ones: all made", ["char", "wr", "1", "foo", "int", "wr", "2"],
     b"", b"\x01\x02\x00\x00\x00", b"invalid type specified\n"),
    # values are converted as strtoul converts them: no digits give 0,
    # the digits before anything else count
    ("char wr abc sends 0", ["char", "wr", "abc"], b"", b"\x00", b""),
    ("int wr 12abc sends 12", ["int", "wr", "12abc"], b"", b"\x0c\x00\x00\x00", b""),
]


def field_status(err):
    """pairfield's status: 1 when an argument was reported invalid"""
    return 1 if b"invalid type specified" in err else 0


def test_builds():
    for tag, pv, pf in BUILDS:
        for case in CASES:
            name, args, data, want = case[:4]
            err = case[4] if len(case) > 4 else b""
            rc, out, errout = run(pv, args, data)
            same(out, want, "%s: %s" % (tag, name))
            ok(rc == 1, "%s: %s: status %d" % (tag, name, rc))
            ok(errout == err, "%s: %s: stderr" % (tag, name), repr(errout))

        for case in FIELD_CASES:
            name, args, data, want, err = case[:5]
            consumed = case[5] if len(case) > 5 else len(data)
            with tempfile.TemporaryFile() as f:
                f.write(data)
                f.seek(0)
                p = subprocess.run([pf] + args, stdin=f, capture_output=True, timeout=10)
                used = os.lseek(f.fileno(), 0, os.SEEK_CUR)
            same(p.stdout, want, "%s: pairfield %s" % (tag, name))
            ok(p.returncode == field_status(err), "%s: pairfield %s: status %d"
               % (tag, name, p.returncode))
            ok(p.stderr == err, "%s: pairfield %s: stderr" % (tag, name), repr(p.stderr))
            ok(used == consumed, "%s: pairfield %s: consumed %d, not %d"
               % (tag, name, used, consumed))

        # end of input inside a field ends with status 1
        for args, data in ([["int", "rd"], b"\x01\x02"], [["str", "rd"], b"abc"],
                           [["char", "rd"], b""]):
            rc, out, _ = run(pf, args, data)
            ok(rc == 1 and out == b"", "%s: pairfield %s at end of input" % (tag, args))
        for data in (hdr() + click(1, 2)[:-1], hdr() + key(1)[:-2], hdr() + ev2(b"abc")[:-4],
                     hdr() + ev5(3, b"x")[:-1]):
            rc, out, _ = run(pv, [N1, N2], data)
            ok(rc == 1 and out == STARTUP, "%s: end of input inside an event" % tag)

        test_usage(tag, pv, pf)
        test_cells(tag, pv)
        test_answers_at_once(tag, pv)
        test_read_errors(tag, pv, pf)
        test_nonblocking(tag, pv)
        test_waits(tag, pv, pf)


def test_usage(tag, pv, pf):
    """started by hand: pairview on a terminal, which no host feeds, and
    pairfield with nothing to do say how they are used"""
    for args in ([N1, N2], [b"--help"], []):
        master, slave = pty.openpty()
        try:
            p = subprocess.run([pv] + args, stdin=slave, capture_output=True, timeout=5)
            rc, out, err = p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired:
            rc, out, err = "hangs", b"", b""
        os.close(slave)
        os.close(master)
        name = "%s: pairview %s on a terminal" % (tag, b" ".join(args).decode() or "alone")
        ok(rc == 1, name + ": status", rc)
        ok(out == b"", name + ": nothing to a host", out)
        ok(err.startswith(b"usage: pairview ") and err.count(b"\n") == 1 and
           b"pairhost" in err and b"make pairdemo" in err, name + ": one usage line", err)
    with tempfile.TemporaryFile() as f:
        f.write(b"\x05")
        f.seek(0)
        p = subprocess.run([pf], stdin=f, capture_output=True, timeout=5)
        used = os.lseek(f.fileno(), 0, os.SEEK_CUR)
    ok(p.returncode == 1 and p.stdout == b"" and used == 0,
       "%s: pairfield alone: status 1, nothing read or sent" % tag, (p.returncode, p.stdout, used))
    ok(p.stderr.startswith(b"usage: pairfield ") and p.stderr.count(b"\n") == 1,
       "%s: pairfield alone: one usage line" % tag, p.stderr)


def test_cells(tag, pv):
    """every usable cell of the first grid: clicked at its centre it picks
    the byte its bits give, marks itself, and no two cells share a byte"""
    cells = []
    for cy in range(20):
        for cx in range(20):
            if cx in (4, 9, 10, 15) or cy in (4, 9, 10, 15):
                continue
            cells.append((cx, cy))
    data = hdr()
    for cx, cy in cells:
        data += click(105 + (3725 * cx + 1862) // 100, 1793 - (3725 * cy + 1862) // 100)
    rc, out, _ = run(pv, [N1, N2], data)
    lo = "024613578ACE9BDF"
    glyph_of = {}
    for i, d in enumerate(lo):
        glyph_of[(115 + 3725 * (i % 8 + i % 8 // 4) // 100, 937 - 186 * (i // 8))] = d
    want = STARTUP
    seen = set()
    for cx, cy in cells:
        X = cx - (cx > 3) - 2 * (cx > 8) - (cx > 14)
        Y = cy - (cy > 3) - 2 * (cy > 8) - (cy > 14)
        v = ((Y >> 3 & 1) << 7 | (X >> 3 & 1) << 6 | (Y & 3) << 4 |
             (Y >> 2 & 1) << 3 | (X & 3) << 1 | (X >> 2 & 1))
        seen.add(v)
        hx, lx = "%02X" % v
        src = [k for k, d in glyph_of.items() if d == hx] + [k for k, d in glyph_of.items() if d == lx]
        mx, my = 105 + 3725 * cx // 100, 1793 - (cy + 1) * 3725 // 100
        marks = [(mx, my), (mx, my - 856), (mx, my + 1984)]
        want += frame(selection(marks, src))
    ok(len(seen) == 256, "%s: 256 cells, 256 bytes" % tag)
    same(out, want, "%s: every cell of the first grid" % tag)


def test_answers_at_once(tag, pv):
    """each answer is written as it is made: the host waits for a whole
    frame before it sends the next event"""
    p = subprocess.Popen([pv, N1, N2], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    got = b""
    for data, want in ((hdr(), STARTUP), (click(848, 1050), frame(sel("FF"))),
                       (EV6, frame(sel("FF")))):
        p.stdin.write(data)
        p.stdin.flush()
        got = b""
        while len(got) < len(want) and select.select([p.stdout], [], [], 5)[0]:
            chunk = os.read(p.stdout.fileno(), len(want) - len(got))
            if not chunk:
                break
            got += chunk
        same(got, want, "%s: answer while the input is open" % tag)
    p.stdin.close()
    ok(p.wait(timeout=5) == 1 and p.stdout.read() == b"", "%s: nothing more at the end" % tag)
    p.stdout.close()


def test_read_errors(tag, pv, pf):
    """a read or write error that would repeat for ever ends the program"""
    d = os.open("/", os.O_RDONLY)                    # EISDIR
    for prog, args in ((pv, [N1, N2]), (pf, ["int", "rd"]), (pf, ["str", "rd"]),
                       (pf, ["char", "rd"])):
        try:
            p = subprocess.run([prog] + args, stdin=d, capture_output=True, timeout=5)
            ok(p.returncode == 1 and p.stdout == b"",
               "%s: %s %s on a directory: status %d" % (tag, prog, args, p.returncode))
        except subprocess.TimeoutExpired:
            ok(False, "%s: %s %s on a directory: hangs" % (tag, prog, args))
    os.close(d)
    try:                                             # EBADF
        p = subprocess.run([pv, N1, N2], preexec_fn=lambda: os.close(0),
                           capture_output=True, timeout=5)
        ok(p.returncode == 1, "%s: closed input: status %d" % (tag, p.returncode))
    except subprocess.TimeoutExpired:
        ok(False, "%s: closed input: hangs" % tag)
    with open("/dev/full", "wb") as full:            # ENOSPC
        p = subprocess.run([pf, "str", "wr", "hello"], stdout=full, timeout=5)
        ok(p.returncode == 1, "%s: string to a full device: status %d" % (tag, p.returncode))
        p = subprocess.run([pf, "char", "wr", "1", "int", "wr", "2"], stdout=full, timeout=5)
        ok(p.returncode == 0, "%s: byte and int errors are ignored" % tag)
    # nobody reads the output (SIGPIPE ignored, as a host may leave it)
    r, w = os.pipe()
    os.close(r)
    try:
        p = subprocess.run([pv, N1, N2], input=hdr() + EV6 * 10, stdout=w,
                           stderr=subprocess.PIPE, timeout=5,
                           preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        ok(p.returncode == 1, "%s: output pipe closed: status %d" % (tag, p.returncode))
    except subprocess.TimeoutExpired:
        ok(False, "%s: output pipe closed: hangs" % tag)
    os.close(w)


def test_nonblocking(tag, pv):
    """input that would block: no event, a frame; fields inside a message
    wait for the rest of it"""
    r, w = os.pipe()
    fcntl.fcntl(r, fcntl.F_SETFL, fcntl.fcntl(r, fcntl.F_GETFL) | os.O_NONBLOCK)
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([pv, N1, N2], stdin=r, stdout=out)
        os.close(r)
        deadline = time.time() + 5           # until it draws for want of events
        while os.fstat(out.fileno()).st_size < len(STARTUP) + 2 * len(frame()):
            if time.time() > deadline:
                break
            time.sleep(0.005)
        # cut after an event code, inside both ints and before a byte field
        note, msg = ev5(3, b"note", 1, 2), click(105, 1793)
        for part in (note[:1], note[1:] + msg[:3], msg[3:7], msg[7:9], msg[9:]):
            os.write(w, part)
            time.sleep(0.03)
        os.close(w)
        rc = p.wait(timeout=10)
        out.seek(0)
        got = out.read()
    # no header is read (there was none), so the output is the start-up,
    # some empty frames, then frames with 00 picked
    ok(rc == 1, "%s: non-blocking input: status %d" % (tag, rc))
    ok(got.startswith(STARTUP), "%s: non-blocking input: start-up" % tag)
    rest = got[len(STARTUP):]
    empty, picked = frame(), frame(sel("00"))
    k = 0
    while rest.startswith(empty, k):
        k += len(empty)
    m = len(rest) - k
    ok(k > 0 and m > 0 and m % len(picked) == 0 and rest[k:] == picked * (m // len(picked)),
       "%s: non-blocking input: %d empty frames, then %d bytes that are not frames with 00"
       % (tag, k // len(empty), m))


def nonblocking(d):
    fcntl.fcntl(d, fcntl.F_SETFL, fcntl.fcntl(d, fcntl.F_GETFL) | os.O_NONBLOCK)


def cpu_so_far(pid):
    """user and system CPU seconds a running process has used so far"""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# runs whose output is far more than the pipe holds: every write path of
# pairview (bytes, ints, padded strings) and of pairfield (the same, and
# the lines it prints for what it reads)
STALLED = [
    ("pairview", False, [N1, N2],
     hdr() + (click(848, 1050) + EV6 + key(ord("4")) + key(ord("1"))) * 150,
     STARTUP + (frame(sel("FF")) * 2 + frame(sel("41"))) * 150),
    ("pairfield", True,
     ["str", "rd", "str", "wr", "w" * 300, "int", "wr", "7", "char", "wr", "65"] * 300,
     s8(b"r" * 100) * 300,
     (b"r" * 100 + b"\n" + s8(b"w" * 300) + i4(7) + b1(65)) * 300),
]
STALL = 3.0                 # seconds the host waits, silent or not reading
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)


def test_waits(tag, pv, pf):
    """non-blocking descriptors: a silent host costs next to no CPU time and
    gets a frame now and then; a host that stops reading for a while and
    then reads everything gets every byte of a blocking run"""
    r, w = os.pipe()
    nonblocking(r)
    idle_out = tempfile.TemporaryFile()
    idle = subprocess.Popen([pv, N1, N2], stdin=r, stdout=idle_out)
    os.close(r)
    os.write(w, hdr())

    stalled = []
    for name, field, args, data, want in STALLED:
        prog = pf if field else pv
        pr, pw = os.pipe()
        fcntl.fcntl(pw, F_SETPIPE_SZ, 4096)
        nonblocking(pw)
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            p = subprocess.Popen([prog] + args, stdin=f, stdout=pw)
        os.close(pw)
        stalled.append((name, p, pr, prog, args, data, want))

    time.sleep(STALL)
    cpu = cpu_so_far(idle.pid)
    ok(cpu < 0.2, "%s: silent non-blocking input: %.2f CPU seconds in %g s" % (tag, cpu, STALL))
    os.close(w)
    rc = idle.wait(timeout=10)
    idle_out.seek(0)
    got = idle_out.read()
    idle_out.close()
    n = (len(got) - len(STARTUP)) // len(frame())
    ok(rc == 1 and got == STARTUP + frame() * n and 1 <= n <= 60 * STALL,
       "%s: silent non-blocking input: %d frames, %d bytes" % (tag, n, len(got)))

    for name, p, pr, prog, args, data, want in stalled:
        cpu = cpu_so_far(p.pid)
        ok(cpu < 0.2, "%s: %s waiting to write: %.2f CPU seconds" % (tag, name, cpu))
        got = b""
        while select.select([pr], [], [], 10)[0]:
            chunk = os.read(pr, 65536)
            if not chunk:
                break
            got += chunk
        os.close(pr)
        rc = p.wait(timeout=10)
        brc, blocking, _ = run(prog, args, data)
        ok(rc == brc and blocking == want, "%s: %s blocking run: status %d" % (tag, name, brc))
        same(got, blocking, "%s: %s output read late" % (tag, name))


def main():
    for _, pv, pf in BUILDS:
        if not os.access(pv, os.X_OK) or not os.access(pf, os.X_OK):
            print("FAIL: %s or %s not built" % (pv, pf))
            print("0 passed, 1 failed")
            return 1
    test_builds()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
