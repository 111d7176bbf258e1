#!/usr/bin/env python3
"""The examples of README.md, run as they stand there.  An example is an
indented code block whose first line begins with "$ ": each "$ COMMAND"
line is run with sh from the top of the tree, and the lines up to the
next command or the end of the block are its standard output, exactly.
A command must also write nothing on standard error and end with status
0.  Besides, each filter has an example, every picture the README shows
is a PNG in the tree, the count of programs in its first lines is that
of its table of deliverables, and what it says "make run" and "make
pairdemo" do without a display is what they do."""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True    # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "pairview", "tests"))
from tally import ok, summary  # noqa: E402

README = "README.md"


def code_blocks(lines):
    """(line number, [lines without their 4-space indent]) of each
    indented code block: indented lines after a blank line, with blank
    lines inside, none at the end"""
    blocks, cur, start, prev_blank = [], None, 0, True
    for n, line in enumerate(lines, 1):
        if cur is not None:
            if line.startswith("    ") or line.strip() == "":
                cur.append(line[4:] if line.startswith("    ") else "")
                continue
            blocks.append((start, cur))
            cur = None
        if line.startswith("    ") and prev_blank:
            cur, start = [line[4:]], n
        prev_blank = line.strip() == ""
    if cur is not None:
        blocks.append((start, cur))
    for _, b in blocks:
        while b and b[-1] == "":
            b.pop()
    return blocks


def examples(lines):
    """(line number, command, expected output) of every example"""
    out = []
    for start, block in code_blocks(lines):
        if not block[0].startswith("$ "):
            continue
        for i, line in enumerate(block):
            if line.startswith("$ "):
                out.append([start + i, line[2:], []])
            else:
                out[-1][2].append(line)
    return [(n, cmd, "".join(l + "\n" for l in want)) for n, cmd, want in out]


def first_difference(got, want):
    g, w = got.split("\n"), want.split("\n")
    for i, (a, b) in enumerate(zip(g, w)):
        if a != b:
            return "line %d: expected %r, got %r" % (i + 1, b, a)
    return "expected %d lines, got %d" % (len(w) - 1, len(g) - 1)


NUMBERS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6,
           "seven": 7, "eight": 8, "nine": 9, "ten": 10}


def section(text, title):
    """the text of the section headed TITLE, up to the next heading"""
    m = re.search(r"^#+ %s\n(.*?)(?=^#)" % re.escape(title), text, re.S | re.M)
    return m.group(1) if m else ""


def installed_programs(text):
    """the programs the table of deliverables installs into bin/, links
    left out"""
    progs = []
    for row in section(text, "Deliverables").split("\n"):
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        if len(cells) == 3 and re.search(r"`bin/[^`]+`", cells[1]) and \
                "symbolic link" not in cells[2]:
            progs.append(cells[0])
    return progs


def check_program_count(text):
    intro = text.split("\n\n")[1]
    m = re.search(r"\b(\w+) programs\b", intro)
    said = NUMBERS.get(m.group(1).lower()) if m else None
    progs = installed_programs(text)
    ok(said == len(progs) and len(progs) > 0,
       "README's first lines: as many x86 programs as the deliverables install",
       "says %s, the table installs %d: %s" % (m.group(1) if m else "no count",
                                               len(progs), " ".join(progs)))


def check_no_display(text):
    """the paragraph on make run without a display: the lines printed and
    make's status.  The deliverables are taken as they are (-o), so that
    this make builds nothing, whatever flags the make around it had, and
so do the sample pictures of the pair demo."""
    m = re.search(r"^`make run` and `make pairdemo` open a window.*?(?=\n\n)", text, re.S | re.M)
    para = m.group(0) if m else ""
    lines = re.search(r"\b(\w+) lines?\b", para)
    status = re.search(r"status\s+(?:is\s+)?(\d+)", para)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    old = ["-o", "build/pair1.png", "-o", "build/pair2.png"]
    for row in section(text, "Deliverables").split("\n"):
        f = re.match(r"\| `([^`]+)` \|", row)
        if f and f.group(1) != "file in `build/`":
            old += ["-o", "build/" + f.group(1)]
    for target in ("run", "pairdemo"):
        p = subprocess.run(["make", "--no-print-directory", target] + old, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        got = (p.stdout + p.stderr).decode("utf-8", "replace").splitlines()
        name = "README: make %s without a display" % target
        ok(lines is not None and NUMBERS.get(lines.group(1).lower()) == len(got),
           name + ": the lines it prints", "README says %r; it prints %r" % (
               lines.group(0) if lines else None, got))
        ok(status is not None and int(status.group(1)) == p.returncode,
           name + ": make's status", "README says %r; make ends with %d" % (
               status.group(0) if status else None, p.returncode))


def main():
    lines = open(README, encoding="utf-8").read().split("\n")
    found = examples(lines)
    for n, cmd, want in found:
        name = "README line %d: %s" % (n, cmd)
        try:
            p = subprocess.run(["sh", "-c", cmd], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=20)
            got, err, rc = p.stdout.decode("utf-8", "replace"), p.stderr.decode(
                "utf-8", "replace"), p.returncode
        except subprocess.TimeoutExpired:
            got, err, rc = "", "(stopped after 20 s)", None
        ok(got == want, name + ": the output shown", first_difference(got, want))
        ok(err == "", name + ": nothing on standard error", err.strip())
        ok(rc == 0, name + ": status 0", rc)

    for prog in ("tablook", "z80norm", "hexline"):
        ok(any(re.search(r"\bbuild/%s\b" % prog, cmd) for _, cmd, _ in found),
           "README shows %s at work" % prog)

    text = "\n".join(lines)
    check_program_count(text)
    check_no_display(text)
    pictures = (re.findall(r"!\[[^]]*\]\(([^)]+)\)", text) +
                re.findall(r"<img src=\"([^\"]+)\"", text))
    ok(len(pictures) > 0, "README shows pictures")
    for pic in pictures:
        try:
            with open(pic, "rb") as f:
                head = f.read(8)
        except OSError:
            head = b""
        ok(head == b"\x89PNG\r\n\x1a\n", "picture %s: a PNG in the tree" % pic)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
