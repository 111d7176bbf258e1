"""The case filter of the Python test suites, as tools/runtests documents
it: T='PATTERN[,PATTERN...]' in the environment keeps the cases whose name
matches one of the patterns (shell wildcards, in any case), like doctest's
-tc.  Without T every case is wanted."""

import fnmatch
import os

_PATTERNS = [p.lower() for p in os.environ.get("T", "").split(",") if p]


def wanted(name):
    if not _PATTERNS:
        return True
    name = name.lower()
    return any(fnmatch.fnmatchcase(name, p) for p in _PATTERNS)


def any_wanted(names):
    return any(wanted(n) for n in names)
