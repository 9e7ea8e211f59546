#!/usr/bin/python3
"""The python3-dbf peer of vcdx-compare: loads the benchmark records (W1) and
scans them summing PRICE (W6) with the dbf module, timing each operation.

usage: python_dbf_peer.py RECORDS.tsv DIR RESULT.txt OPS
RECORDS.tsv holds title, artist, category, price in cents, date as CCYYMMDD
digits and marked (1 or 0), one record a line; OPS is e.g. "W1,W6". RESULT.txt
receives one line per operation: "OP MILLISECONDS RECORDS PRICE_CENTS".
Exit status 3 means the dbf module is not installed.
"""
import datetime
import os
import sys
import time

try:
    import dbf
except ImportError:
    sys.exit(3)

FIELD_DEFS = "TITLE C(100); ARTIST C(75); CATEGORY C(50); PRICE N(8,2); DATE D; MARKED L"


def read_records(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            title, artist, category, cents, digits, marked = line.rstrip("\n").split("\t")
            day = datetime.date(int(digits[0:4]), int(digits[4:6]), int(digits[6:8]))
            rows.append((title, artist, category, int(cents) / 100.0, day, marked == "1"))
    return rows


def load(path, rows):
    if os.path.exists(path):
        os.remove(path)
    start = time.perf_counter()
    table = dbf.Table(path, FIELD_DEFS, dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    table.close()
    millis = (time.perf_counter() - start) * 1000.0
    count, cents = scan(path)[1:]
    return millis, count, cents


def scan(path):
    start = time.perf_counter()
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    count = 0
    cents = 0
    for record in table:
        cents += round(record.price * 100)
        count += 1
    table.close()
    return (time.perf_counter() - start) * 1000.0, count, cents


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    tsv, folder, result, ops = argv[1:]
    rows = read_records(tsv)
    path = os.path.join(folder, "python_dbf.dbf")
    lines = []
    for op in ops.split(","):
        if op == "W1":
            millis, count, cents = load(path, rows)
        elif op == "W6":
            if not os.path.exists(path):
                load(path, rows)
            millis, count, cents = scan(path)
        else:
            sys.stderr.write("unknown operation %s\n" % op)
            return 2
        lines.append("%s %.1f %d %d\n" % (op, millis, count, cents))
    with open(result, "w", encoding="ascii") as f:
        f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
