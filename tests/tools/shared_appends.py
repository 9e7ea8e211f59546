#!/usr/bin/env python3
"""Several vcdx processes append to one table opened --shared at the same
time. Every row must land exactly once and intact, and the header count and
file size must match the records: lost or interleaved appends are the faults
this looks for."""
import csv
import io
import os
import subprocess
import sys
import tempfile

WORKERS = 4
ROWS = 300


def main():
    vcdx = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "SHARED.DBF")
        subprocess.run([vcdx, "create", table, "W:N:2", "I:N:5", "TXT:C:30"], check=True)
        inputs = ["W,I,TXT\n" + "".join(f"{w},{i},worker {w} row {i}\n" for i in range(1, ROWS + 1))
                  for w in range(1, WORKERS + 1)]
        # Inputs come from files so that every worker has its rows at once and they really overlap.
        sources = []
        for w, text in enumerate(inputs, start=1):
            name = os.path.join(work, f"rows{w}.csv")
            with open(name, "w") as f:
                f.write(text)
            sources.append(open(name, "rb"))
        procs = [subprocess.Popen([vcdx, "append", "--shared", table], stdin=src,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) for src in sources]
        for w, proc in enumerate(procs, start=1):
            out, err = proc.communicate(timeout=300)
            sources[w - 1].close()
            if proc.returncode != 0 or out != f"appended={ROWS}\n".encode():
                faults.append(f"worker {w}: exit {proc.returncode}, {out!r}, {err.decode(errors='replace').strip()}")

        dump = subprocess.run([vcdx, "dump", table, "--csv", "--deleted"], capture_output=True, check=True)
        rows = list(csv.reader(io.StringIO(dump.stdout.decode("latin-1"), newline="")))[1:]
        seen = {}
        for deleted, w, i, txt in rows:
            if deleted != "0" or txt != f"worker {w} row {i}":
                faults.append(f"damaged record {deleted},{w},{i},{txt!r}")
            seen[(w, i)] = seen.get((w, i), 0) + 1
        expected = {(str(w), str(i)) for w in range(1, WORKERS + 1) for i in range(1, ROWS + 1)}
        missing = expected - seen.keys()
        twice = [k for k, n in seen.items() if n > 1]
        if missing:
            faults.append(f"{len(missing)} rows lost, e.g. {sorted(missing)[:3]}")
        if twice:
            faults.append(f"{len(twice)} rows appended twice, e.g. {twice[:3]}")

        info = dict(line.split("=", 1) for line in
                    subprocess.run([vcdx, "info", table], capture_output=True, check=True).stdout.decode().splitlines()
                    if not line.startswith("field="))
        total = WORKERS * ROWS
        if info.get("records") != str(total):
            faults.append(f"header count {info.get('records')}, expected {total}")
        size = os.path.getsize(table)
        expected_size = int(info["header_length"]) + total * int(info["record_length"]) + 1
        if size != expected_size:
            faults.append(f"file size {size}, expected {expected_size}")
    for f in faults:
        print("FAULT", f)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
