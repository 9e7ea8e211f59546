#!/usr/bin/env python3
"""Tables written through our driver (vcdx create, append, delete, recall)
read back by two independent readers, python3-dbfread and python3-dbf: header
facts, field layout, every value and every deletion mark must agree."""
import csv
import datetime
import io
import math
import os
import sys
import tempfile

from vcdx_peer import Checker, info, ok, require

dbf, dbfread = require("dbf", "dbfread")

FIELD_DEFS = ["TITLE:C:40", "NOTES:C:254", "PRICE:N:8:2", "QTY:N:4", "RELEASED:D", "MARKED:L"]
LAYOUT = [("TITLE", "C", 40, 0), ("NOTES", "C", 254, 0), ("PRICE", "N", 8, 2),
          ("QTY", "N", 4, 0), ("RELEASED", "D", 8, 0), ("MARKED", "L", 1, 0)]
NAMES = [f[0] for f in LAYOUT]


def album(title, notes, price, qty, released, marked, deleted=False):
    return dict(TITLE=title, NOTES=notes, PRICE=price, QTY=qty, RELEASED=released,
                MARKED=marked, deleted=deleted)


FIRST_BATCH = [
    album("Kind of Blue", "Miles Davis", 12.99, 3, datetime.date(1959, 8, 17), True),
    album('Songs, "Ballads" and Blues', "", -0.25, 0, None, False, deleted=True),
    album("  Caf\xe9 \xe0 Paris", "n" * 254, 99999.99, -999, datetime.date(2000, 2, 29), False),
    album("", "blank numbers and date", None, None, None, True),
    album("Line\r\nbreak", "1900 is no leap year", 0.5, 9999, datetime.date(1900, 3, 1), False),
]
SECOND_BATCH = [
    album(f"Album {i:03d}", f"generated {i}", round(i * 1.25 - 40, 2), i - 50,
          datetime.date(1950, 1, 1) + datetime.timedelta(days=97 * i), i % 3 == 0, deleted=i % 7 == 0)
    for i in range(120)
]


def to_csv(rows):
    text = io.StringIO(newline="")
    writer = csv.writer(text)
    writer.writerow(["_deleted"] + [n.lower() for n in NAMES])
    for r in rows:
        writer.writerow(["1" if r["deleted"] else "0", r["TITLE"], r["NOTES"],
                         "" if r["PRICE"] is None else f"{r['PRICE']:.2f}",
                         "" if r["QTY"] is None else str(r["QTY"]),
                         "" if r["RELEASED"] is None else r["RELEASED"].isoformat(),
                         "T" if r["MARKED"] else "F"])
    return text.getvalue().encode("latin-1")


def same_value(name, ours, expected):
    """ours: what a peer returned; expected: what was appended."""
    if name in ("PRICE", "QTY"):
        if expected is None:
            return ours is None
        return ours is not None and math.isclose(float(ours), expected, abs_tol=1e-9)
    if name in ("TITLE", "NOTES"):
        return ours.rstrip(" ") == expected
    if name == "MARKED":
        return ours is expected
    return ours == expected


def check_dbfread(path, rows, check, today):
    table = dbfread.DBF(path, encoding="latin-1")
    h = table.header
    check.equal("dbfread version", h.dbversion, 0x03)
    check.equal("dbfread record count", h.numrecords, len(rows))
    check.equal("dbfread header length", h.headerlen, 32 * len(LAYOUT) + 33)
    check.equal("dbfread record length", h.recordlen, 1 + sum(f[2] for f in LAYOUT))
    check.equal("dbfread last update", (1900 + h.year, h.month, h.day), (today.year, today.month, today.day))
    check.equal("dbfread fields", [(f.name, f.type, f.length, f.decimal_count) for f in table.fields], LAYOUT)
    for kind, records, wanted in (("live", list(table), [r for r in rows if not r["deleted"]]),
                                  ("deleted", list(table.deleted), [r for r in rows if r["deleted"]])):
        check.equal(f"dbfread {kind} records", len(records), len(wanted))
        for i, (got, exp) in enumerate(zip(records, wanted)):
            for name in NAMES:
                if not same_value(name, got[name], exp[name]):
                    check.equal(f"dbfread {kind} record {i + 1} {name}", got[name], exp[name])


def check_dbf(path, rows, check):
    table = dbf.Table(path, codepage="cp1252")
    table.open(dbf.READ_ONLY)
    try:
        check.equal("dbf record count", len(table), len(rows))
        check.equal("dbf layout", table.structure(),
                    ["title C(40)", "notes C(254)", "price N(8,2)", "qty N(4,0)", "released D", "marked L"])
        for i, (record, exp) in enumerate(zip(table, rows)):
            check.equal(f"dbf record {i + 1} deleted", dbf.is_deleted(record), exp["deleted"])
            for name in NAMES:
                got = record[name.lower()]
                if not same_value(name, got, exp[name]):
                    check.equal(f"dbf record {i + 1} {name}", got, exp[name])
    finally:
        table.close()


def check_wide_field(vcdx, work, check):
    """A character field wider than 255 keeps its width's high byte in the
    decimals byte; python3-dbf stops at 255, so only dbfread reads it."""
    path = os.path.join(work, "WIDE.DBF")
    ok(vcdx, "create", path, "WIDE:C:300", "K:N:3")
    values = ["w" * 299 + "!", "short"]
    ok(vcdx, "append", path, stdin=("WIDE,K\n" + "".join(f"{v},{i}\n" for i, v in enumerate(values))).encode())
    table = dbfread.DBF(path, encoding="latin-1")
    check.equal("wide fields", [(f.name, f.type, f.length, f.decimal_count) for f in table.fields],
                [("WIDE", "C", 300, 0), ("K", "N", 3, 0)])
    check.equal("wide values", [(r["WIDE"], r["K"]) for r in table], [(v, i) for i, v in enumerate(values)])


def main():
    vcdx = sys.argv[1]
    check = Checker()
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "ALBUMS.DBF")
        ok(vcdx, "create", path, *FIELD_DEFS)
        ok(vcdx, "append", path, stdin=to_csv(FIRST_BATCH))
        ok(vcdx, "append", "--shared", path, stdin=to_csv(SECOND_BATCH))
        rows = [dict(r) for r in FIRST_BATCH + SECOND_BATCH]
        ok(vcdx, "delete", path, "1")
        ok(vcdx, "recall", path, "2")
        rows[0]["deleted"], rows[1]["deleted"] = True, False
        today = datetime.date.today()

        facts, fields = info(vcdx, path)
        check.equal("info records", facts.get("records"), str(len(rows)))
        check.equal("info fields", fields, LAYOUT)
        check_dbfread(path, rows, check, today)
        check_dbf(path, rows, check)
        check_wide_field(vcdx, work, check)
    check.finish()


if __name__ == "__main__":
    main()
