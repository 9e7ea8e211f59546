#!/usr/bin/env python3
"""Tables written by python3-dbf (dBASE III, version 0x03) read through our
driver: vcdx info and vcdx dump --csv must show what the peer wrote. Then
vcdx appends to the peer's table and python3-dbfread must read old and new
records alike."""
import datetime
import math
import os
import sys
import tempfile

from vcdx_peer import Checker, dump, info, ok, require

dbf, dbfread = require("dbf", "dbfread")

STRUCTURE = "name C(25); amount N(10,3); whole N(6,0); born D; flag L; tiny C(1)"
ROWS = [
    (("Ada", 1.5, 12, datetime.date(1815, 12, 10), True, "a"), False),
    (("Comma, and \"quote\"", -12345.678, -99999, datetime.date(2024, 2, 29), False, ""), True),
    (("caf\xe9", 0.0, 0, None, None, "z"), False),
    (("", None, None, datetime.date(1999, 12, 31), True, " "), False),
    (("x" * 25, 999999.999, 999999, datetime.date(2000, 1, 1), False, "q"), True),
]


def expected_text(kind, value):
    if value is None:
        return "F" if kind == "L" else ""
    if kind == "L":
        return "T" if value else "F"
    if kind == "D":
        return value.isoformat()
    if kind == "C":
        return value.rstrip(" ")
    return value


def main():
    vcdx = sys.argv[1]
    check = Checker()
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "peer.dbf")
        table = dbf.Table(path, STRUCTURE, dbf_type="db3", codepage="cp1252")
        table.open(dbf.READ_WRITE)
        for values, deleted in ROWS:
            table.append(values)
            if deleted:
                dbf.delete(table[-1])
        table.close()

        facts, fields = info(vcdx, path)
        check.equal("version", facts.get("version"), "0x03")
        check.equal("records", facts.get("records"), str(len(ROWS)))
        check.equal("header length", facts.get("header_length"), str(32 * 6 + 33))
        check.equal("record length", facts.get("record_length"), str(1 + 25 + 10 + 6 + 8 + 1 + 1))
        check.equal("fields", fields, [("NAME", "C", 25, 0), ("AMOUNT", "N", 10, 3), ("WHOLE", "N", 6, 0),
                                       ("BORN", "D", 8, 0), ("FLAG", "L", 1, 0), ("TINY", "C", 1, 0)])

        kinds = [f[1] for f in fields]
        names = [f[0] for f in fields]
        got = dump(vcdx, path)
        check.equal("dumped records", len(got), len(ROWS))
        for i, ((deleted, values), (expected, exp_deleted)) in enumerate(zip(got, ROWS)):
            check.equal(f"record {i + 1} deleted", deleted, exp_deleted)
            for name, kind, want in zip(names, kinds, expected):
                text = values[name]
                if kind == "N":
                    if (want is None) != (text == "") or (want is not None and not math.isclose(float(text), want)):
                        check.equal(f"record {i + 1} {name}", text, want)
                else:
                    check.equal(f"record {i + 1} {name}", text, expected_text(kind, want))

        # Our appends to the peer's file: the header count and the end-of-file byte must stay right.
        ok(vcdx, "append", path, stdin=b"NAME,AMOUNT,BORN,_deleted\r\nadded,2.25,2026-01-31,0\r\nremoved,,,1\r\n")
        table = dbfread.DBF(path, encoding="latin-1")
        live = [(r["NAME"], r["AMOUNT"], r["BORN"]) for r in table]
        gone = [r["NAME"] for r in table.deleted]
        check.equal("peer sees live records", live[-1], ("added", 2.25, datetime.date(2026, 1, 31)))
        check.equal("peer sees live count", len(live), 4)
        check.equal("peer sees deleted", gone, ["Comma, and \"quote\"", "x" * 25, "removed"])
        with open(path, "rb") as f:
            data = f.read()
        check.equal("file ends in one end-of-file byte", data[-1:], b"\x1a")
        check.equal("file size", len(data), 32 * 6 + 33 + 7 * 52 + 1)
    check.finish()


if __name__ == "__main__":
    main()
