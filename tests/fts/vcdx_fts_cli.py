#!/usr/bin/python3
"""vcdx fts build and fts search end to end: a small table made with the tool,
one record deleted, the index built over every record and searched; bad
index files refused with exit status 1. Usage: vcdx_fts_cli.py VCDX"""
import os
import subprocess
import sys
import tempfile

VCDX = sys.argv[1]
FAILURES = []


def run(*args, stdin=None):
    return subprocess.run([VCDX, *args], input=stdin, capture_output=True)


def check(name, got, wanted):
    if got != wanted:
        FAILURES.append(f"{name}: got {got!r}, wanted {wanted!r}")


ROWS = [
    ("The Beatles", "Abbey Road"),
    ("\u00c9dith Piaf", "La Vie en rose"),
    ("Bj\u00f6rk", "Homogenic"),
    ("Beatrice Egli", "Bunt"),
    ("Sigur R\u00f3s", "\u00c1g\u00e6tis byrjun"),
]

with tempfile.TemporaryDirectory() as tmp:
    table = os.path.join(tmp, "titles.dbf")
    index = os.path.join(tmp, "Titles.ia")
    r = run("create", table, "ARTIST:C:30", "TITLE:C:30")
    check("create", r.returncode, 0)
    csv = "ARTIST,TITLE\n" + "".join(f'"{a}","{t}"\n' for a, t in ROWS)
    r = run("append", table, stdin=csv.encode("utf-8"))
    check("append", (r.returncode, r.stderr), (0, b""))
    check("delete", run("delete", table, "4").returncode, 0)

    r = run("fts", "build", table, index)
    check("build", (r.returncode, r.stdout), (0, b"indexed=5\n"))

    cases = [
        ("substring, deleted record included", "beat", b"1\n4\n"),
        ("case and accents", "EDITH", b"2\n"),
        ("accent in the search", "bj\u00d6rk", b"3\n"),
        ("two words, both required", "beatles road", b"1\n"),
        ("two words, different records", "beatles bunt", b""),
        ("short word", "ag", b"5\n"),
        ("query syntax is text", '"abbey" OR *', b""),
        ("nothing", "zzz", b""),
    ]
    for name, text, wanted in cases:
        r = run("fts", "search", index, text)
        check(name, (r.returncode, r.stdout), (0, wanted))

    # Building again replaces the index of ours.
    r = run("fts", "build", table, index)
    check("rebuild", (r.returncode, r.stdout), (0, b"indexed=5\n"))

    foreign = os.path.join(tmp, "notes.txt")
    with open(foreign, "wb") as f:
        f.write(b"not an index")
    r = run("fts", "search", foreign, "abc")
    check("search a foreign file", r.returncode, 1)
    r = run("fts", "build", table, foreign)
    check("build over a foreign file", r.returncode, 1)
    with open(foreign, "rb") as f:
        check("foreign file untouched", f.read(), b"not an index")
    empty = os.path.join(tmp, "empty.ia")
    open(empty, "wb").close()
    r = run("fts", "build", table, empty)
    check("build over an empty file", (r.returncode, r.stdout), (0, b"indexed=5\n"))
    check("search a missing file", run("fts", "search", os.path.join(tmp, "none.ia"), "abc").returncode, 1)
    check("search text too long", run("fts", "search", index, "x" * 256).returncode, 1)
    check("wrong command line", run("fts", "search", index).returncode, 2)

for failure in FAILURES:
    print(failure)
sys.exit(1 if FAILURES else 0)
