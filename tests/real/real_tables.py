#!/usr/bin/env python3
"""A table made by other xBase software, read through our driver. FoxPro 2
tables (version 0x03 or 0xF5) must dump with the values python3-dbfread sees
in the same bytes; any other version must be refused with error 700 and
leave the file's bytes as they were. The fixture is copied to a temp folder
first (with its memo file), never opened in place."""
import datetime
import glob
import hashlib
import math
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
from vcdx_peer import Checker, dump, info, require, run  # noqa: E402

MEMO_TYPES = set("GPBV")  # memo contents the tool does not show
MAX_MEMO_TEXT = 65518      # longer texts dump as "<text N bytes>"


def memo_shown(theirs):
    """What dump shows for a memo dbfread read as `theirs` (latin-1 text or bytes)."""
    if theirs is None:
        return ""
    if isinstance(theirs, bytes):
        theirs = theirs.decode("latin-1")
    if len(theirs) > MAX_MEMO_TEXT:
        return f"<text {len(theirs)} bytes>"
    return theirs.replace("\x8d\n", " ")  # a soft line break reads as one space


def copy_with_companions(fixture, work):
    """Copies the table and the files beside it that share its stem (memo, index)."""
    stem = os.path.splitext(os.path.basename(fixture))[0].lower()
    for f in glob.glob(os.path.join(os.path.dirname(fixture), "*")):
        if os.path.splitext(os.path.basename(f))[0].lower() == stem:
            shutil.copy(f, work)
    return os.path.join(work, os.path.basename(fixture))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_refused(vcdx, path, check):
    before = sha256(path)
    for command in (["info", path], ["dump", path, "--csv"], ["dump", "--shared", path]):
        code, out, err = run(vcdx, *command)
        check.equal(f"{command[0]} exit status", code, 1)
        check.equal(f"{command[0]} reports error 700", "(error 700)" in err, True)
        check.equal(f"{command[0]} names the file", os.path.basename(path) in err, True)
    check.equal("bytes unchanged", sha256(path), before)


def same(kind, ours, theirs):
    """ours: text from vcdx dump --csv; theirs: the value dbfread parsed."""
    if kind in "NF":
        if theirs is None:
            return ours == ""
        return ours != "" and math.isclose(float(ours), float(theirs), rel_tol=1e-12, abs_tol=1e-9)
    if kind == "D":
        if isinstance(theirs, datetime.date):
            return ours == theirs.isoformat()
        return ours.strip() == ("" if theirs is None else str(theirs).strip())
    if kind == "L":
        # Our logical reads T for T/t/Y/y and F for anything else, dbfread None for ? or blank.
        return ours == ("T" if theirs else "F")
    if kind == "M":
        return ours == memo_shown(theirs)
    return ours.strip(" \0") == (theirs or "").strip(" \0")


def check_read(vcdx, path, check):
    before = sha256(path)
    dbfread, = require("dbfread")
    from dbfread import FieldParser

    class NoMemo(FieldParser):
        def parseG(self, field, data):
            return None
        parseP = parseB = parseV = parseG

    table = dbfread.DBF(path, encoding="latin-1", parserclass=NoMemo, ignore_missing_memofile=True)
    layout = [(f.name.upper(), f.type, f.length, f.decimal_count) for f in table.fields]
    facts, fields = info(vcdx, path)
    check.equal("version", int(facts.get("version", "0"), 16), table.header.dbversion)
    check.equal("records", int(facts.get("records", "-1")), table.header.numrecords)
    check.equal("header length", int(facts.get("header_length", "-1")), table.header.headerlen)
    check.equal("record length", int(facts.get("record_length", "-1")), 1 + sum(f[2] for f in layout))
    year = table.header.year + 1900 + (100 if table.header.year < 10 else 0)
    check.equal("last update", facts.get("last_update"),
                f"{year:04d}-{table.header.month:02d}-{table.header.day:02d}")
    check.equal("fields", fields, layout)

    rows = dump(vcdx, path)
    # Shared opens read the file directly instead of through the block cache: same records expected.
    check.equal("shared dump equals exclusive dump", dump(vcdx, path, "--shared") == rows, True)
    theirs = {False: list(table), True: list(table.deleted)}
    ours = {False: [v for d, v in rows if not d], True: [v for d, v in rows if d]}
    for deleted in (False, True):
        check.equal(f"{'deleted' if deleted else 'live'} records", len(ours[deleted]), len(theirs[deleted]))
        for i, (mine, peer) in enumerate(zip(ours[deleted], theirs[deleted])):
            for name, kind, _, _ in layout:
                if kind in MEMO_TYPES:
                    continue
                if not same(kind, mine[name], peer[name]):
                    expected = memo_shown(peer[name]) if kind == "M" else peer[name]
                    check.equal(f"record {i + 1} ({'deleted' if deleted else 'live'}) {name}", mine[name], expected)
    check.equal("bytes unchanged by info and dump", sha256(path), before)


def main():
    vcdx, fixture = sys.argv[1], sys.argv[2]
    with open(fixture, "rb") as f:
        version = f.read(1)[0]
    check = Checker()
    with tempfile.TemporaryDirectory() as work:
        path = copy_with_companions(fixture, work)
        for f in os.listdir(work):
            os.chmod(os.path.join(work, f), 0o644)  # fixtures are read-only; the copies need not be
        if version in (0x03, 0xF5):
            check_read(vcdx, path, check)
        else:
            check_refused(vcdx, path, check)
    check.finish()


if __name__ == "__main__":
    main()
