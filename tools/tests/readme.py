#!/usr/bin/env python3
"""The examples of README.md, run as they stand there.  An example is an
indented code block whose first line begins with "$ ": each "$ COMMAND"
line is run with sh from the top of the tree, and the lines up to the
next command or the end of the block are its standard output, exactly.
A command must also write nothing on standard error and end with status
0.  Besides, each filter has an example, and every picture the README
shows is a PNG in the tree."""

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
