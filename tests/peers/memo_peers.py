#!/usr/bin/env python3
"""Memo texts between vcdx and the peers: what vcdx writes, python3-dbf and
python3-dbfread read back unchanged; what python3-dbf writes (a FoxPro table
with a 263-byte area after its field descriptors), vcdx reads with the right
fields and memo texts; and vcdx appends memos to the peer's table that both
peers read again."""
import csv
import io
import os
import sys
import tempfile

from vcdx_peer import Checker, dump, info, ok, require

dbf, dbfread = require("dbf", "dbfread")

# Texts as latin-1 strings: every byte maps to one character.
MEMOS = [
    "Recorded live, in one take.",
    "Line one\r\nLine two\r\n\r\nafter an empty line",
    "",
    "caf\xe9 \xab\xbb \xff",
    "x" * 1000,
    "quote \" and comma , and semicolon ;",
    "y" * 64000,
]


def csv_text(rows):
    out = io.StringIO(newline="")
    w = csv.writer(out, lineterminator="\r\n")
    w.writerow(["TITLE", "NOTES"])
    for title, notes in rows:
        w.writerow([title, notes])
    return out.getvalue().encode("latin-1")


def peers_read(path, check, expected, what):
    """Both peers read the memos of `path` in record order."""
    table = dbfread.DBF(path, encoding="latin-1")
    got = [r["NOTES"] or "" for r in table]
    check.equal(f"{what}: dbfread record count", len(got), len(expected))
    for i, (mine, theirs) in enumerate(zip(expected, got)):
        check.equal(f"{what}: dbfread memo {i + 1}", theirs, mine)
    t = dbf.Table(path, codepage="cp1252")
    t.open(dbf.READ_ONLY)
    try:
        got = [(r["notes"] or "").rstrip(" ") if isinstance(r["notes"], str) else r["notes"] for r in t]
    finally:
        t.close()
    for i, (mine, theirs) in enumerate(zip(expected, got)):
        # python3-dbf decodes with the table's code page; compare the bytes.
        check.equal(f"{what}: dbf memo {i + 1}", theirs.encode("cp1252", "replace"),
                    mine.rstrip(" ").encode("latin-1").decode("cp1252", "replace").encode("cp1252", "replace"))


def written_by_vcdx(vcdx, work, check):
    path = os.path.join(work, "NOTES.DBF")
    ok(vcdx, "create", path, "TITLE:C:10", "NOTES:M")
    rows = [(f"t{i}", m) for i, m in enumerate(MEMOS)]
    ok(vcdx, "append", path, stdin=csv_text(rows))
    peers_read(path, check, MEMOS, "written by vcdx")


def written_by_peer(vcdx, work, check):
    path = os.path.join(work, "peer.dbf")
    t = dbf.Table(path, "title C(10); notes M", dbf_type="fp", codepage="cp1252")
    t.open(dbf.READ_WRITE)
    texts = [m for m in MEMOS if "\xff" not in m]  # cp1252 has no 0xFF mapping in every peer version
    for i, m in enumerate(texts):
        t.append((f"p{i}", m))
    t.close()
    with open(path, "rb") as f:
        header = f.read(12)
    header_length = header[8] | (header[9] << 8)
    check.equal("peer table has the 263-byte area", header_length, 32 * 2 + 33 + 263)

    facts, fields = info(vcdx, path)
    check.equal("fields of the peer's table", [(n, k) for n, k, _, _ in fields], [("TITLE", "C"), ("NOTES", "M")])
    check.equal("header length", int(facts["header_length"]), header_length)
    rows = dump(vcdx, path)
    check.equal("records", len(rows), len(texts))
    for i, ((_, values), expected) in enumerate(zip(rows, texts)):
        check.equal(f"peer memo {i + 1}", values["NOTES"], expected)

    # vcdx adds memos to the peer's table; the peers read old and new.
    more = [("v1", "appended by vcdx"), ("v2", "z" * 300)]
    ok(vcdx, "append", path, stdin=csv_text(more))
    peers_read(path, check, texts + [m for _, m in more], "peer table after vcdx appends")


def main():
    vcdx = sys.argv[1]
    check = Checker()
    with tempfile.TemporaryDirectory() as work:
        written_by_vcdx(vcdx, work, check)
        written_by_peer(vcdx, work, check)
    check.finish()


if __name__ == "__main__":
    main()
