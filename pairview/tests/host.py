#!/usr/bin/env python3
"""pairhost in a real window, on an X server of its own (tools/xvfb.sh):
with a scripted client (what it sends for each input, how it treats broken
client output, how it ends), then with pairview on the sample pair (a
click on a cell and two typed digits, checked on screenshots, and a clean
close).  Screenshots are left in build/test-logs/."""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True    # no cache files in the source tree
from tally import ok, summary  # noqa: E402

HOST = "build/pairhost"
CLIENT = "pairview/tests/fakeclient.py"
PAIR = ["build/pairview", "build/pair1.png", "build/pair2.png"]
LOGS = "build/test-logs"
SCALE = 0.5                 # window pixels per view unit


def wait_for(pred, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.02)
    return pred()


# ---- the X server ----

SCREEN = "1024x2048x24"     # tall enough for the window at SCALE


def xdo(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True,
                          timeout=10).stdout.decode()


# On a loaded machine the X server now and then refuses a connection; the
# host then ends at once with this message and is started again (three
# tries in all), as the viewer's end-to-end scripts do.
REFUSED = "x11 not available"


def host_window(start):
    """start() gives a host process; it and its window id (None if no
    window shows)"""
    for _ in range(3):
        p = start()
        found = wait_for(lambda: find_window_now(p.pid) or
                         ("ended" if p.poll() is not None else None))
        if found != "ended":
            return p, found
        err = p.stderr.read().decode()
        if REFUSED not in err:
            break
        print("note: the X server refused the host; started again")
    return p, None


def find_window_now(pid):
    out = xdo("search", "--onlyvisible", "--pid", pid).split()
    return int(out[0]) if out else None


def libx11():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XkbGetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p,
                                       ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def numlock_lit(display):
    """the server's NumLock state"""
    x = libx11()
    dpy = x.XOpenDisplay(display.encode())
    lit = ctypes.c_int(0)
    x.XkbGetNamedIndicator(dpy, x.XInternAtom(dpy, b"Num Lock", 0), None, ctypes.byref(lit),
                           None, None)
    x.XCloseDisplay(dpy)
    return bool(lit.value)


# NumLock: SDL takes its state from the server when the window gets the
# focus and follows the presses it receives after that, and the server
# keeps its state from one client to the next (it does not reset).  So
# before a host whose keys need NumLock starts, the server's NumLock is
# put out (a press no window sees), and once the window serves events one
# press turns it on for both, whichever came first.

def numlock_off(display):
    if numlock_lit(display):
        xdo("key", "Num_Lock")
        wait_for(lambda: not numlock_lit(display), 5)


def numlock_on():
    xdo("key", "Num_Lock")


def close_window(display, wid):
    """what a window manager sends when its close button is pressed"""
    if wid is None:
        return
    x = libx11()

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x.XOpenDisplay(display.encode())
    ev = Event()
    ev.xclient.type = 33                        # ClientMessage
    ev.xclient.window = wid
    ev.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, wid, 0, 0, ctypes.byref(ev))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


class Shot:
    """a screenshot of one window"""

    def __init__(self, wid, keep=None):
        with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
            subprocess.run(["import", "-window", str(wid), "-depth", "8", f.name],
                           check=True, timeout=20)
            data = open(f.name, "rb").read()
        if keep:
            subprocess.run(["import", "-window", str(wid), keep], timeout=20)
        fields, at = [], 0
        while len(fields) < 4:                  # P6 width height maxval
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        self.w, self.h = int(fields[1]), int(fields[2])
        self.px = data[at + 1:]
        assert fields[0] == b"P6" and fields[3] == b"255" and len(self.px) == self.w * self.h * 3

    def rgb(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])

    def darkest(self, x0, y0, x1, y1):
        return min(sum(self.rgb(x, y)) // 3 for y in range(y0, y1) for x in range(x0, x1))


# ---- pairhost with the scripted client ----

class Run:
    """pairhost with the scripted client in MODE (or with ARGS): a host
    the X server refused is started again, for a window (window()) and for
    a run expected to end by itself (end())"""

    def __init__(self, mode, args=None, scale=SCALE):
        self.mode, self.args, self.scale = mode, args, scale
        self.start()

    def start(self):
        self.log = tempfile.NamedTemporaryFile(mode="r", suffix=".log")
        cmd = ([HOST] + (["-z", str(self.scale)] if self.scale else []) +
               (self.args or [CLIENT, self.mode, self.log.name]))
        self.p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return self.p

    def window(self):
        first = True

        def again():
            nonlocal first
            if first:
                first = False
                return self.p
            return self.start()
        return host_window(again)[1]

    def lines(self):
        self.log.seek(0)
        return self.log.read().splitlines()

    def events(self, n):
        """the lines after the first n, without redraw requests: a resize
        or expose may send more of those at any time"""
        return [l for l in self.lines()[n:] if l != "ev6"]

    def saw(self, line, timeout=20.0):
        return wait_for(lambda: line in self.lines(), timeout)

    def end(self, timeout=10, tries=3):
        try:
            rc = self.p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            rc = "hangs"
        err = self.p.stderr.read().decode()
        if rc == 1 and REFUSED in err and tries > 1:
            print("note: the X server refused the host; started again")
            self.start()
            return self.end(timeout, tries - 1)
        return rc, err


def test_scripted(display):
    numlock_off(display)
    r = Run("draw")
    wid = r.window()
    ok(wid is not None, "scripted: window")
    ok(r.saw("header 0"), "scripted: header", r.lines())
    ok(r.saw("ev6"), "scripted: redraw request on expose", r.lines())

    # window pixel -> view unit: divided by the scale
    for (x, y, button), want in [
            ((50, 50, 1), ["ev4 100 100 1", "ev2 100 100 1"]),
            ((50, 1000, 3), ["ev4 100 2000 3", "ev2 100 2000 2"]),
            ((125, 125, 1), ["ev4 250 250 1", "ev2 250 250 "]),       # the square on top
            ((713, 1983, 2), ["ev4 1426 3966 2", "ev2 1426 3966 "])]:  # nothing there
        n = len(r.lines())
        xdo("mousemove", "--window", wid, x, y, "click", button)
        ok(wait_for(lambda: r.events(n)[:2] == want), "scripted: click %d,%d" % (x, y),
           r.lines()[n:])

    numlock_on()
    for keys, want in [("a", "ev3 97 4096"), ("alt+c", "ev3 99 4352"),
                       ("F1", "ev3 1073741882 4096")]:
        xdo("key", keys)
        ok(r.saw(want), "scripted: key %s" % keys, r.lines()[-3:])

    s = Shot(wid)
    ok((s.w, s.h) == (714, 1984), "scripted: window size", (s.w, s.h))
    bg, blue, square = s.rgb(300, 1800), s.rgb(25, 25), s.rgb(125, 125)
    ok(bg == (0x10, 0x20, 0x30), "scripted: background colour", bg)
    ok(blue[2] > blue[0] + 40 and blue != bg, "scripted: translucent marker 0", blue)
    ok(square[0] > square[2] + 20, "scripted: marker 2 over marker 0", square)

    # half as wide: the view follows the width, half the scale
    n = len(r.lines())
    xdo("windowsize", wid, 357, 992)
    ok(wait_for(lambda: "ev6" in r.lines()[n:]), "scripted: resize asks for a redraw")
    n = len(r.lines())
    xdo("mousemove", "--window", wid, 25, 25, "click", 1)
    ok(wait_for(lambda: r.events(n)[:2] == ["ev4 100 100 1", "ev2 100 100 1"]),
       "scripted: click after resize", r.lines()[n:])
    s = wait_for(lambda: (lambda t: t if t.rgb(62, 62) == square else None)(Shot(wid)))
    ok(s is not None and (s.w, s.h) == (357, 992), "scripted: the view scaled to the window")

    close_window(display, wid)
    rc, err = r.end()
    ok(rc == 0, "scripted: closing the window ends with 0", rc)
    ok(r.saw("eof", 10), "scripted: the client saw the end of its input", r.lines()[-2:])
    ok(err.count("pairhost: cannot load nosuch.png:") == 1,
       "scripted: a missing image is reported once", err)

    r = Run("draw")
    wid = r.window()
    r.saw("ev6")
    xdo("mousemove", "--window", wid, 10, 10)
    # under load the first press can reach the server before the pointer
    # has brought the window the focus: press again until the client saw it
    for _ in range(5):
        xdo("key", "q")
        if r.saw("quit", 2.0):
            break
    rc, err = r.end()
    ok(rc == 3, "scripted: the client ends: its status", rc)

    r = Run("slow")
    wid = r.window()
    ok(wid is not None, "slow: window")
    ok(r.saw("paused"), "slow: client paused inside a command")
    xdo("mousemove", "--window", wid, 50, 50, "click", 1)
    ok(r.saw("ev4 100 100 1") and r.saw("finished"),
       "slow: clicks are served while a command is incomplete", r.lines())
    ok(r.saw("ev2 100 100 "), "slow: nothing shown before the frame is finished", r.lines())
    xdo("click", 1)
    ok(r.saw("ev2 100 100 1"), "slow: the finished frame is shown", r.lines())
    close_window(display, wid)
    rc, err = r.end()
    ok(rc == 0 and err.count("cannot load") == 1, "slow: clean end", (rc, err))

    for mode, msg in [
            ("unknown", "pairhost: bad output from the client: unknown command 99\n"),
            ("truncated", "pairhost: the client's output ends inside a copy rectangle command\n"),
            ("huge", "pairhost: bad output from the client: string longer than 4096 bytes "
                     "in command 1\n"),
            ("stubborn", "pairhost: bad output from the client: unknown command 99\n")]:
        r = Run(mode)
        t = time.time()
        rc, err = r.end()
        ok(rc == 1 and err == msg, "%s: message and status" % mode, (rc, err))
        ok(time.time() - t < 6, "%s: ends promptly" % mode, time.time() - t)
        ok(wait_for(lambda: "header 0" in r.lines(), 1), "%s: client started" % mode)

    r = Run("", ["/nonexistent/client"])
    rc, err = r.end()
    ok(rc == 127 and err == "pairhost: cannot run /nonexistent/client: "
       "No such file or directory\n", "missing client", (rc, err))
    # a scale out of range is named with the range, before the usage line
    usage = b"usage: pairhost [-z scale] client [argument ...]\n"
    for args, first in (([], b""), (["-z"], b""), (["-x", CLIENT], b""),
                        (["-z", "9", CLIENT],
                         b"pairhost: -z 9: the scale is a number from 0.05 to 4\n"),
                        (["-z", "0.01", CLIENT],
                         b"pairhost: -z 0.01: the scale is a number from 0.05 to 4\n")):
        p = subprocess.run([HOST] + args, capture_output=True, timeout=10)
        ok(p.returncode == 1 and p.stderr == first + usage, "usage %s" % args, p.stderr)


# ---- pairhost as a stranger starts it ----

NO_DISPLAY = (b"pairhost: no display to show the window on; start it in a desktop "
              b"session, or without one under Xvfb: xvfb-run -a pairhost\n")


def fd_of(pid, d):
    """where descriptor d of process pid leads, and whether it is open for
    reading (0) or writing (1)"""
    with open("/proc/%d/fdinfo/%d" % (pid, d)) as f:
        flags = [l.split()[1] for l in f if l.startswith("flags:")][0]
    return os.readlink("/proc/%d/fd/%d" % (pid, d)), int(flags, 8) & 3


def window_size(wid):
    out = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True,
                         timeout=10).stdout.decode()
    size = {l.split(":")[0].strip(): l.split(":")[1].strip() for l in out.splitlines()
            if l.strip().startswith(("Width:", "Height:"))}
    return int(size.get("Width", 0)), int(size.get("Height", 0))


class Workarea:
    """the usable area x, y, w, h that a desktop's panels leave, put on
    the root window as a window manager puts it, while this connection to
    the server stays open (the server resets when its last client goes,
    and forgets it); close() takes it away"""

    def __init__(self, display, area):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_int]
        x.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        self.root = x.XDefaultRootWindow(self.dpy)
        self.prop = x.XInternAtom(self.dpy, b"_NET_WORKAREA", 0)
        if area is not None:
            # format 32 is handed over in longs; XA_CARDINAL is 6, replace 0
            data = (ctypes.c_long * 4)(*area)
            x.XChangeProperty(self.dpy, self.root, self.prop, 6, 32, 0, data, 4)
        x.XSync(self.dpy, 0)

    def close(self):
        self.x.XDeleteProperty(self.dpy, self.root, self.prop)
        self.x.XSync(self.dpy, 0)
        self.x.XCloseDisplay(self.dpy)


def test_start(display):
    # Escape ends the host as closing the window does; it is not passed on
    r = Run("draw")
    wid = r.window()
    ok(wid is not None and r.saw("ev6"), "Escape: window")
    xdo("mousemove", "--window", wid, 10, 10)
    xdo("windowfocus", "--sync", wid)
    xdo("key", "Escape")
    rc, err = r.end()
    ok(rc == 0, "Escape ends with 0", rc)
    ok(r.saw("eof", 10), "Escape: the client saw the end of its input", r.lines()[-2:])
    ok(not any(l.startswith("ev3 27 ") for l in r.lines()), "Escape: not sent to the client",
       r.lines())

    # closed standard descriptors: each gets /dev/null before SDL's
    # connection to the server can take its number
    for closed in ((0,), (1,), (2,), (0, 1, 2)):
        log = tempfile.NamedTemporaryFile(mode="r", suffix=".log")
        p = subprocess.Popen([HOST, "-z", str(SCALE), CLIENT, "draw", log.name],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=lambda c=closed: [os.close(d) for d in c])
        wid = wait_for(lambda: find_window_now(p.pid) or p.poll() is not None)
        ok(wid is not True and wid is not None, "descriptors %s closed: window" % (closed,))
        for d in closed:
            try:
                got = fd_of(p.pid, d)
            except OSError as e:
                got = str(e)
            ok(got == ("/dev/null", 0 if d == 0 else 1),
               "descriptors %s closed: %d is /dev/null" % (closed, d), got)
        if wid is not True and wid is not None:
            xdo("mousemove", "--window", wid, 10, 10)
            xdo("windowfocus", "--sync", wid)
            xdo("key", "Escape")
        try:
            rc = p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            rc = "hangs"
        ok(rc == 0, "descriptors %s closed: Escape ends with 0" % (closed,), rc)
        log.close()

    # no display: one line, status 1, no client started; a driver chosen
    # by the user is obeyed (as in the other cases of this suite: x11)
    free = 77
    while os.path.exists("/tmp/.X11-unix/X%d" % free) or os.path.exists("/tmp/.X%d-lock" % free):
        free += 1
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    for name, more in (("neither DISPLAY nor WAYLAND_DISPLAY", {}),
                       ("DISPLAY=:%d, no server there" % free, {"DISPLAY": ":%d" % free})):
        with tempfile.NamedTemporaryFile(mode="r", suffix=".log") as log:
            try:
                p = subprocess.run([HOST, CLIENT, "draw", log.name], env=dict(env, **more),
                                   capture_output=True, timeout=10)
                rc, err = p.returncode, p.stderr
            except subprocess.TimeoutExpired:
                rc, err = "runs on", b""
            ok(rc == 1, "no display, %s: status 1" % name, rc)
            ok(err == NO_DISPLAY, "no display, %s: the one line" % name, err)
            ok(log.read() == "", "no display, %s: no client started" % name)

    # the first window: without -z the whole view fits the usable height,
    # with -z the scale given, cut to the usable area
    for area, scale, want in ((None, None, (714, 1984)),
                              ((0, 0, 1024, 1000), None, (359, 1000)),
                              ((0, 24, 1024, 1600), None, (575, 1600)),
                              ((0, 0, 1024, 1000), SCALE, (714, 1000))):
        work = Workarea(display, area)
        r = Run("draw", scale=scale)
        wid = r.window()
        got = window_size(wid) if wid else None
        ok(got == want, "first window, usable area %s, -z %s: %s" % (area, scale, want), got)
        close_window(display, wid)
        r.end()
        work.close()


# ---- pairhost with pairview on the sample pair ----

GRIDS = (1793, 937, 3777)       # bottom edges: first, reference, second-image grid


def cell_centre(g, cx, cy):
    """window pixel at the middle of raw cell cx, cy of grid g"""
    x = 105 + (3725 * cx + 1862) / 100
    y = GRIDS[g] - (3725 * cy + 1862) / 100
    return int(x * SCALE), int(y * SCALE)


def paper(g, cx, cy):
    """window pixel inside raw cell cx, cy of grid g, clear of its label"""
    x = 105 + 3725 * cx / 100 + 8
    y = GRIDS[g] - 3725 * (cy + 1) / 100 + 8
    return int(x * SCALE), int(y * SCALE)


def marked(shot, g, cx, cy):
    r, gr, b = shot.rgb(*paper(g, cx, cy))
    return r > gr + 40 and r > b + 40


def glyph_boxes(g):
    """window rectangles of the high and the low digit beside grid g"""
    y = GRIDS[g] - 372 - 18
    return [(int(x * SCALE), int(y * SCALE), int((x + 16) * SCALE), int((y + 37) * SCALE))
            for x in (461, 477)]


def test_pair(display):
    numlock_off(display)
    p, wid = host_window(lambda: subprocess.Popen([HOST, "-z", str(SCALE)] + PAIR,
                                                  stderr=subprocess.PIPE))
    if not ok(wid is not None, "pair: window"):
        p.kill()
        return

    def drawn():
        s = Shot(wid)
        return s if min(s.rgb(*paper(0, 0, 0))) > 200 else None
    s = wait_for(drawn)
    ok(s is not None, "pair: first frame shows the images")
    numlock_on()
    for g in range(3):
        ok(all(s.darkest(*b) > 150 for b in glyph_boxes(g)), "pair: no digits yet, grid %d" % g)

    # cell 12, 2 of the first grid is byte 62
    xdo("mousemove", "--window", wid, *cell_centre(0, 12, 2))
    xdo("click", 1)
    s = wait_for(lambda: (lambda t: t if all(marked(t, g, 12, 2) for g in range(3)) else None)(
        Shot(wid, LOGS + "/pairview-click.png")))
    ok(s is not None, "pair: clicked cell marked in all three grids")
    if s:
        ok(not marked(s, 0, 16, 0), "pair: other cells not marked")
        for g in range(3):
            ok(all(s.darkest(*b) < 100 for b in glyph_boxes(g)),
               "pair: two digits beside grid %d" % g)
    clicked = s

    # typing 4 and 1 picks 41: raw cell 16, 0
    xdo("key", "4")
    xdo("key", "1")
    s = wait_for(lambda: (lambda t: t if all(marked(t, g, 16, 0) for g in range(3)) else None)(
        Shot(wid, LOGS + "/pairview-typed.png")))
    ok(s is not None, "pair: typed byte marked in all three grids")
    if s:
        ok(not any(marked(s, g, 12, 2) for g in range(3)), "pair: old mark gone")
        for g in range(3):
            ok(all(s.darkest(*b) < 100 for b in glyph_boxes(g)),
               "pair: typed digits beside grid %d" % g)
            if clicked:
                ok(any(s.px_box(b) != clicked.px_box(b) for b in glyph_boxes(g)),
                   "pair: new digits differ from the clicked ones, grid %d" % g)

    kids = open("/proc/%d/task/%d/children" % (p.pid, p.pid)).read().split()
    close_window(display, wid)
    try:
        rc = p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        rc = "hangs"
    err = p.stderr.read().decode()
    ok(rc == 0 and err == "", "pair: closing the window ends with 0", (rc, err))
    ok(len(kids) == 1 and not os.path.exists("/proc/" + kids[0]), "pair: pairview ended", kids)


def px_box(self, box):
    x0, y0, x1, y1 = box
    return [self.rgb(x, y) for y in range(y0, y1) for x in range(x0, x1)]


Shot.px_box = px_box


def main():
    for f in [HOST] + PAIR:
        if not os.path.exists(f):
            print("FAIL: %s not built" % f)
            print("0 passed, 1 failed")
            return 1
    if not shutil.which("Xvfb") or not shutil.which("xdotool") or not shutil.which("import"):
        print("FAIL: Xvfb, xdotool or ImageMagick's import missing")
        print("0 passed, 1 failed")
        return 1
    os.makedirs(LOGS, exist_ok=True)
    display = os.environ.get("DISPLAY")
    if not display or os.environ.get("XVFB_SH_DISPLAY") != display:
        # again, on a server of its own (which also sets the X11 driver
        # and a runtime folder)
        sys.stdout.flush()
        os.execvp("sh", ["sh", "tools/xvfb.sh", "run", "-s", SCREEN, sys.executable] + sys.argv)
    os.environ.pop("XAUTHORITY", None)
    test_scripted(display)
    test_pair(display)
    test_start(display)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
