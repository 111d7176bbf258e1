"""Shared runner for the filter suites.

A case is (name, arguments, input bytes, expected, status).  The expected
result is a list of segments in the order the program writes them: bytes
for standard output, err(b"...") for standard error (a plain bytes value is
a single output segment).  Every case is run against the release program,
the sanitizer build and each tier build (build/tests/tier/K/, the program
pinned to vector tier K; tier 0 is the plain reference), twice each:

  - whole input at once, standard output and error apart: both compared
    byte for byte, and the exit status;
  - input fed through a pipe in small irregular pieces (each piece read by
    the program before the next is written), both streams into one pipe:
    compared with all segments in order, so a message must come after
    exactly the output that precedes it.

Suite.large runs a generated input against a model, on every build too.
Suite.io_errors runs one input under failing and non-blocking descriptors
(a full or closed output, an unreadable input, a pipe with no reader, a
non-blocking input fed slowly, a non-blocking output read late), and
Suite.interactive checks that output is not held back; the tiers share
their I/O, so those two run on the release and sanitizer builds only.

Suites end with the line "N passed, N failed" for tools/runtests.  The
case filter T (tools/casefilter.py) applies to the names of the checks; a
case none of whose checks is wanted is not run.
"""

import errno
import fcntl
import glob
import os
import random
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools"))
from casefilter import wanted, any_wanted  # noqa: E402

TIMEOUT = 10

# under a wrapper (FTEST_PROGS, an emulator) the generated inputs are a
# quarter of their size: still many reads long, and the models, which
# take most of a suite's time, run on a quarter of the text
WRAPPED = bool(os.environ.get("FTEST_PROGS"))


def scaled(n):
    """n, or a quarter of it under a wrapper: the size of a generated input."""
    return max(1, n // 4) if WRAPPED else n


class err(bytes):
    """A segment written to standard error."""


class Suite:
    def __init__(self, name):
        self.name = name
        self.passed = 0
        self.failed = 0
        self.progs = [("build/" + name, "release"),
                      ("build/tests/san/" + name, "san")]
        # FTEST_PROGS=DIR runs DIR/NAME alone in their place (and no tier
        # build): a wrapper that starts the release program under an
        # emulator
        wrapped = WRAPPED
        if wrapped:
            self.progs = [(os.path.join(os.environ["FTEST_PROGS"], name),
                           "release")]
        for path, _ in self.progs:
            if not os.access(path, os.X_OK):
                self.fail(path + " is not built")
        self.progs = [p for p in self.progs if os.access(p[0], os.X_OK)]
        # the tiers filters/module.mk builds; tier 0 every filter has
        tiers = [] if wrapped else sorted(
            int(d.split(os.sep)[-2]) for d in
            glob.glob("build/tests/tier/*/" + name))
        if not wrapped and 0 not in tiers:
            self.fail("build/tests/tier/0/" + name + " is not built")
        self.tiers = [("build/tests/tier/%d/%s" % (k, name), "tier %d" % k)
                      for k in tiers]

    def ok(self):
        self.passed += 1

    def fail(self, what, detail=None):
        self.failed += 1
        print("FAIL: " + what)
        if detail:
            for line in detail.splitlines():
                print("  " + line)
        sys.stdout.flush()      # kept in the log even if the suite is stopped

    def check(self, what, cond, detail=None):
        if not wanted(what):
            return
        if cond:
            self.ok()
        else:
            self.fail(what, detail)

    def same(self, what, got, want):
        if not wanted(what):
            return
        if got == want:
            self.ok()
        elif isinstance(want, bytes) and isinstance(got, bytes):
            self.fail(what, parting(want, got))
        else:
            self.fail(what, "want %r\ngot  %r" % (want, got))

    def summary(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(1 if self.failed else 0)

    def table(self, cases):
        for case in cases:
            name, args, data, expected, status = case
            segs = [expected] if isinstance(expected, bytes) else expected
            out = b"".join(s for s in segs if not isinstance(s, err))
            errs = b"".join(s for s in segs if isinstance(s, err))
            merged = b"".join(segs)
            for path, kind in self.progs + self.tiers:
                tag = "%s [%s]" % (name, kind)
                if not any_wanted(tag + ": " + c for c in (
                        "stdout", "stderr", "status",
                        "in pieces, stdout+stderr", "in pieces, status")):
                    continue
                o, e, rc = run(path, args, data)
                self.same(tag + ": stdout", o, out)
                self.same(tag + ": stderr", e, errs)
                self.same(tag + ": status", rc, status)
                m, rc = run_pieces(path, args, data, seed=len(data))
                self.same(tag + ": in pieces, stdout+stderr", m, merged)
                self.same(tag + ": in pieces, status", rc, status)

    def interactive(self, name, args, steps, tail=b""):
        """steps: (piece, output that must appear before more input)."""
        for path, kind in self.progs:
            tag = "%s [%s]" % (name, kind)
            if not any_wanted((tag + ": output held back",
                               tag + ": output at the end")):
                continue
            got, rest = run_steps(path, args, steps)
            if got is not None:
                self.check(tag + ": output held back", False, got)
                continue
            self.same(tag + ": output at the end", rest, tail)

    def large(self, name, args, data, model):
        """A generated input against the model's output."""
        if not any_wanted("%s [%s]: %s" % (name, kind, c)
                          for _, kind in self.progs + self.tiers
                          for c in ("stdout", "stderr", "status")):
            return
        want_out, want_err = model(data)
        with tempfile.TemporaryFile() as f:
            f.write(data)
            for path, kind in self.progs + self.tiers:
                tag = "%s [%s]" % (name, kind)
                if not any_wanted(tag + ": " + c
                                  for c in ("stdout", "stderr", "status")):
                    continue
                f.seek(0)
                p = subprocess.run([path] + args, stdin=f,
                                   capture_output=True, timeout=120)
                self.same(tag + ": stdout", p.stdout, want_out)
                self.same(tag + ": stderr", p.stderr, want_err)
                self.same(tag + ": status", p.returncode, 0)

    def io_errors(self, args, data, want, message_input=None):
        """data gives want on standard output, more than a pipe holds;
        message_input makes the program write a message."""
        for name, setup, inp, out, status, error in IO_CASES:
            if inp == "message":
                if message_input is None:
                    continue
                inp = message_input
            else:
                inp = data
            for path, kind in self.progs:
                tag = "%s [%s]" % (name, kind)
                if not any_wanted(tag + ": " + c
                                  for c in ("stdout", "stderr", "status")):
                    continue
                o, e, rc = setup(path, args, inp)
                msg = b""
                if error:
                    msg = b"%s: %s error: %s\n" % (
                        self.name.encode(), error[0].encode(),
                        os.strerror(error[1]).encode())
                if e is not None:
                    self.same(tag + ": stderr", e, msg)
                if out is not None:
                    self.same(tag + ": stdout", o, want if out else b"")
                self.same(tag + ": status", rc, status)


def parting(want, got):
    """Where got first differs from want: the offset, both lengths, and
    both from a little before that byte on."""
    n = 0
    while n < len(want) and want[n:n + 4096] == got[n:n + 4096]:
        n += 4096
    while n < len(want) and n < len(got) and want[n] == got[n]:
        n += 1
    at = max(0, n - 16)
    return ("first difference at byte %d (want %d bytes, got %d)\n"
            "want [%d:] %r\ngot  [%d:] %r"
            % (n, len(want), len(got), at, want[at:n + 48], at, got[at:n + 48]))


def finish(p, fd=None):
    """What is left on fd (a pipe from p) until its end, p's error output
    and status; p is killed when it takes longer than TIMEOUT."""
    deadline = time.monotonic() + TIMEOUT
    got = []
    try:
        while fd is not None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("output not ended")
            if not select.select([fd], [], [], left)[0]:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            got.append(chunk)
        e = p.communicate(timeout=max(deadline - time.monotonic(), 0.1))[1]
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return b"".join(got), e, p.returncode


def io_run(path, args, data, stdin=None, stdout=None, stderr=None,
           preexec=None, late=0):
    """Runs path with data on a temporary file as its input unless stdin is
    given.  stdout None is a pipe, first read after late seconds; stderr
    None is a pipe too.  Returns (output or None, error output or None,
    status)."""
    with tempfile.TemporaryFile() as f:
        if stdin is None:
            f.write(data)
            f.seek(0)
            stdin = f
        r = w = None
        if stdout is None:
            r, w = os.pipe()
            if late:
                os.set_blocking(w, False)
            stdout = w
        try:
            p = subprocess.Popen(
                [path] + args, stdin=stdin, stdout=stdout,
                stderr=subprocess.PIPE if stderr is None else stderr,
                preexec_fn=preexec)
        finally:
            if w is not None:
                os.close(w)
        try:
            time.sleep(late)
            o, e, rc = finish(p, r)
        finally:
            if r is not None:
                os.close(r)
        return o if r is not None else None, e, rc


def io_full(path, args, data, stream):
    """stream ("stdout" or "stderr") on /dev/full."""
    with open("/dev/full", "wb") as full:
        return io_run(path, args, data, **{stream: full})


def io_closed_output(path, args, data):
    return io_run(path, args, data, preexec=lambda: os.close(1))


def io_directory_input(path, args, data):
    fd = os.open(".", os.O_RDONLY | os.O_DIRECTORY)
    try:
        return io_run(path, args, data, stdin=fd)
    finally:
        os.close(fd)


def io_no_reader(path, args, data, ignore=False):
    """The output pipe's reader is gone before the program writes; with
    ignore, the program starts with SIGPIPE ignored."""
    r, w = os.pipe()
    os.close(r)

    def pre():
        if ignore:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    try:
        return io_run(path, args, data, stdout=w, preexec=pre)
    finally:
        os.close(w)


def io_slow_input(path, args, data):
    """A non-blocking input pipe fed in pieces with pauses."""
    r, w = os.pipe()
    os.set_blocking(r, False)
    ro, wo = os.pipe()
    try:
        p = subprocess.Popen([path] + args, stdin=r, stdout=wo,
                             stderr=subprocess.PIPE)
    finally:
        os.close(r)
        os.close(wo)
    got = []
    try:
        step = max(1, len(data) // 16)
        for i in range(0, len(data), step):
            os.write(w, data[i:i + step])
            time.sleep(0.02)
            # keep the output pipe from filling while feeding
            while select.select([ro], [], [], 0)[0]:
                chunk = os.read(ro, 65536)
                if not chunk:
                    break
                got.append(chunk)
    except BrokenPipeError:
        pass
    finally:
        os.close(w)
    try:
        o, e, rc = finish(p, ro)
    finally:
        os.close(ro)
    return b"".join(got) + o, e, rc


# name, run, input ("data": the suite's input, "message": one that makes a
# message), output (True: the suite's, False: none, None: not looked at),
# status, None or the (kind, errno) of the error message
IO_CASES = [
    ("output on /dev/full", lambda p, a, d: io_full(p, a, d, "stdout"),
     "data", None, 1, ("write", errno.ENOSPC)),
    ("output closed", io_closed_output, "data", False, 1,
     ("write", errno.EBADF)),
    ("message on /dev/full", lambda p, a, d: io_full(p, a, d, "stderr"),
     "message", None, 1, None),
    ("input a directory", io_directory_input, "data", False, 1,
     ("read", errno.EISDIR)),
    ("output pipe without a reader", io_no_reader, "data", None,
     -signal.SIGPIPE, None),
    ("output pipe without a reader, SIGPIPE ignored",
     lambda p, a, d: io_no_reader(p, a, d, ignore=True), "data", None, 1,
     ("write", errno.EPIPE)),
    ("non-blocking input fed slowly", io_slow_input, "data", True, 0, None),
    ("non-blocking output read late",
     lambda p, a, d: io_run(p, a, d, late=0.3), "data", True, 0, None),
]

def run(path, args, data):
    p = subprocess.run([path] + args, input=data, capture_output=True,
                       timeout=TIMEOUT)
    return p.stdout, p.stderr, p.returncode


def pending(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def wait_consumed(p, deadline):
    """Until the program has read everything written to its input."""
    while pending(p.stdin.fileno()) and p.poll() is None:
        if time.monotonic() > deadline:
            raise TimeoutError("input not consumed")
        time.sleep(0.0005)


def pieces(data, seed):
    """Pieces of 1 to 7 bytes; every CR LF pair is split between two."""
    rnd = random.Random(seed)
    i = 0
    while i < len(data):
        n = rnd.choice((1, 1, 2, 3, 5, 7))
        cr = data.find(b"\r\n", i, i + n)
        if cr >= 0:
            n = cr + 1 - i
        yield data[i:i + n]
        i += n


def run_pieces(path, args, data, seed=0):
    """Standard output and error in one pipe; returns (bytes, status)."""
    p = subprocess.Popen([path] + args, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + TIMEOUT
    try:
        for piece in pieces(data, seed):
            p.stdin.write(piece)
            p.stdin.flush()
            wait_consumed(p, deadline)
        p.stdin.close()
    except BrokenPipeError:
        pass
    out = p.stdout.read()
    return out, p.wait(timeout=TIMEOUT)


def read_for(fd, want, secs):
    """Reads from fd until want has arrived or secs have passed."""
    got = b""
    deadline = time.monotonic() + secs
    while len(got) < len(want):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        got += chunk
    return got


def run_steps(path, args, steps):
    """Returns (None, rest) when every step's output arrived in time, else
    (a description of the first step that fell short, None)."""
    p = subprocess.Popen([path] + args, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    fd = p.stdout.fileno()
    try:
        for i, (piece, want) in enumerate(steps):
            p.stdin.write(piece)
            p.stdin.flush()
            got = read_for(fd, want, 5)
            if got != want:
                p.kill()
                p.wait()
                return ("step %d: after %r want %r got %r"
                        % (i, piece, want, got)), None
        p.stdin.close()
        rest = p.stdout.read()
        p.wait(timeout=TIMEOUT)
        return None, rest
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
