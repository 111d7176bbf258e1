"""Helpers of the end-to-end scene test.

  proj W H x0 y0 z0 x1 y1 z1      print the screen midpoints of the box's
                                  edges seen from the start camera
  black PPM W H x0 y0 ... z1      every visible edge midpoint of the box
                                  has a black pixel within one pixel
  grey PPM W H x0 y0 ... z1       none of them has (the box is absent)
  bg PPM X Y                      the pixel is the grey background
  close WINDOW [stamp]            send the window the close request
                                  (WM_DELETE_WINDOW) through libX11;
                                  with stamp, print the clock (seconds
                                  since the epoch) once it is sent
"""
import math
import sys

K = 1.7453292519943295


def tr_p(az, el):
    return (math.cos(az * K) * math.cos(el * K),
            math.sin(az * K) * math.cos(el * K), math.sin(el * K))


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def project(p, w, h):
    """The start camera: viewer (-30.7, 32, 20), azimuth 0.25, elevation
    0.05, references 0, eye 30 behind, focal length 490."""
    pos = (-30.7, 32.0, 20.0)
    d, left, up = tr_p(0.25, 0.05), tr_p(1.15, 0), tr_p(0.25, 0.95)
    e_dir = tr_p(0.25 * 1.5, 0.05 * 1.5)
    eye = tuple(pos[i] - 30 * e_dir[i] for i in range(3))
    v = tuple(p[i] - eye[i] for i in range(3))
    depth = dot(v, d)
    s = 490 / (depth if depth >= 1 else 1)
    return (w / 2 - dot(v, left) * s, h / 2 - dot(v, up) * s, depth)


def edge_midpoints(w, h, box):
    x0, y0, z0, x1, y1, z1 = [10 * c for c in box]
    xs, ys, zs = (x0, x1), (y0, y1), (z0, z1)
    corners = [(xs[i], ys[j], zs[k]) for i in (0, 1) for j in (0, 1)
               for k in (0, 1)]
    out = []
    for a in range(8):
        for b in range(a + 1, 8):
            diff = sum(corners[a][i] != corners[b][i] for i in range(3))
            if diff != 1:
                continue
            pa, pb = project(corners[a], w, h), project(corners[b], w, h)
            if pa[2] < 1 or pb[2] < 1:
                continue
            mx, my = (pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2
            if 2 <= mx < w - 2 and 2 <= my < h - 2:
                out.append((mx, my))
    return out


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:]


def pixel(img, x, y):
    w, h, px = img
    i = 3 * (y * w + x)
    return tuple(px[i:i + 3])


def near_black(img, x, y):
    return any(pixel(img, int(x) + dx, int(y) + dy) == (0, 0, 0)
               for dx in (-1, 0, 1) for dy in (-1, 0, 1))


def close(win, stamp=False):
    import ctypes
    x = ctypes.CDLL('libX11.so.6')
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                    ('send_event', ctypes.c_int),
                    ('display', ctypes.c_void_p),
                    ('window', ctypes.c_ulong),
                    ('message_type', ctypes.c_ulong),
                    ('format', ctypes.c_int),
                    ('l', ctypes.c_long * 5),
                    ('pad', ctypes.c_long * 24)]

    dpy = x.XOpenDisplay(None)
    if not dpy:
        sys.exit('cannot open the display')
    ev = ClientMessage()
    ev.type = 33                        # ClientMessage
    ev.window = win
    ev.message_type = x.XInternAtom(dpy, b'WM_PROTOCOLS', 0)
    ev.format = 32
    ev.l[0] = x.XInternAtom(dpy, b'WM_DELETE_WINDOW', 0)
    ev.l[1] = 0                         # CurrentTime
    x.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
    x.XFlush(dpy)
    if stamp:
        import time
        print('%.6f' % time.time(), flush=True)
    x.XCloseDisplay(dpy)


def main(argv):
    cmd = argv[1]
    if cmd == 'close':
        close(int(argv[2], 0), argv[3:4] == ['stamp'])
        return 0
    if cmd == 'bg':
        img = read_ppm(argv[2])
        return 0 if pixel(img, int(argv[3]), int(argv[4])) == (208, 208, 208) else 1
    if cmd == 'proj':
        w, h = int(argv[2]), int(argv[3])
        for mx, my in edge_midpoints(w, h, [int(v) for v in argv[4:10]]):
            print('%.2f %.2f' % (mx, my))
        return 0
    img = read_ppm(argv[2])
    w, h = int(argv[3]), int(argv[4])
    if (img[0], img[1]) != (w, h):
        print('picture is %dx%d, not %dx%d' % (img[0], img[1], w, h))
        return 1
    mids = edge_midpoints(w, h, [int(v) for v in argv[5:11]])
    if len(mids) < 4:
        print('box mostly outside the view')
        return 1
    want = cmd == 'black'
    bad = [m for m in mids if near_black(img, *m) != want]
    for m in bad:
        print('edge midpoint %.1f %.1f is %s' %
              (m[0], m[1], 'not black' if want else 'black'))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
