"""Helpers for the peer and real-file tests: run the built vcdx, read its
dump and info output, and skip when a peer library is missing."""
import csv
import io
import subprocess
import sys

SKIP = 77  # ctest SKIP_RETURN_CODE of these tests


def require(*modules):
    """Imports the peer modules, or ends the test as skipped."""
    loaded = []
    for name in modules:
        try:
            loaded.append(__import__(name))
        except ImportError:
            print(f"skipped: {sys.executable} has no module {name}")
            sys.exit(SKIP)
    return loaded


def run(vcdx, *args, stdin=b""):
    """Runs vcdx; returns (exit status, stdout bytes, stderr text)."""
    done = subprocess.run([vcdx, *args], input=stdin, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode("latin-1")


def ok(vcdx, *args, stdin=b""):
    code, out, err = run(vcdx, *args, stdin=stdin)
    if code != 0:
        raise AssertionError(f"vcdx {' '.join(args)} failed ({code}): {err}")
    return out


def dump(vcdx, table, *extra):
    """The table's records as (deleted, {field: text}) through dump --csv --deleted.
    Bytes map one to one to characters (latin-1), so no code page gets in the way."""
    out = ok(vcdx, "dump", table, "--csv", "--deleted", *extra)
    reader = csv.reader(io.StringIO(out.decode("latin-1"), newline=""))
    header = next(reader)
    assert header[0] == "_deleted", header
    rows = []
    for row in reader:
        assert len(row) == len(header), row
        assert row[0] in ("0", "1"), row
        rows.append((row[0] == "1", dict(zip(header[1:], row[1:]))))
    return rows


def info(vcdx, table):
    """vcdx info as ({key: value}, [(name, type, width, decimals)])."""
    facts, fields = {}, []
    for line in ok(vcdx, "info", table).decode("latin-1").splitlines():
        key, _, value = line.partition("=")
        if key == "field":
            name, kind, width, dec = value.split(" ")
            fields.append((name, kind, int(width), int(dec)))
        else:
            facts[key] = value
    return facts, fields


class Checker:
    """Collects mismatches so that one run reports all of them."""

    def __init__(self):
        self.faults = []

    def equal(self, what, ours, theirs):
        if ours != theirs:
            self.faults.append(f"{what}: vcdx {ours!r}, peer {theirs!r}")

    def finish(self):
        for f in self.faults[:50]:
            print("MISMATCH", f)
        if self.faults:
            print(f"{len(self.faults)} mismatches")
            sys.exit(1)
        print("all values agree")
