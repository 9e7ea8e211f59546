#!/usr/bin/env python3
"""Several vcdx processes append records with memo texts to one table opened
--shared at the same time. Each memo is placed under the memo file's header
lock: every record must come back with its own text, whole, and no two
records may share memo blocks. Memos of different lengths make the writers'
placements interleave at the end of the memo file."""
import csv
import io
import os
import subprocess
import sys
import tempfile

WORKERS = 4
ROWS = 400


def text_of(w, i):
    # 20 to about 400 bytes: one to seven blocks of 64, so placements differ.
    return f"worker {w} row {i} " + "abcdefghij"[w] * ((i * 37 + w * 11) % 380)


def main():
    vcdx = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "MEMOS.DBF")
        subprocess.run([vcdx, "create", table, "W:N:2", "I:N:5", "NOTES:M"], check=True)
        sources = []
        for w in range(1, WORKERS + 1):
            out = io.StringIO(newline="")
            writer = csv.writer(out, lineterminator="\r\n")
            writer.writerow(["W", "I", "NOTES"])
            for i in range(1, ROWS + 1):
                writer.writerow([w, i, text_of(w, i)])
            name = os.path.join(work, f"rows{w}.csv")
            with open(name, "w", newline="") as f:
                f.write(out.getvalue())
            sources.append(open(name, "rb"))
        procs = [subprocess.Popen([vcdx, "append", "--shared", table], stdin=src,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) for src in sources]
        for w, proc in enumerate(procs, start=1):
            out, err = proc.communicate(timeout=300)
            sources[w - 1].close()
            if proc.returncode != 0 or out != f"appended={ROWS}\n".encode():
                faults.append(f"worker {w}: exit {proc.returncode}, {out!r}, {err.decode(errors='replace').strip()}")

        dump = subprocess.run([vcdx, "dump", table, "--csv"], capture_output=True, check=True)
        rows = list(csv.reader(io.StringIO(dump.stdout.decode("latin-1"), newline="")))[1:]
        seen = set()
        for w, i, notes in rows:
            if notes != text_of(int(w), int(i)):
                faults.append(f"record of worker {w} row {i} reads {notes[:40]!r}")
            seen.add((int(w), int(i)))
        if len(rows) != WORKERS * ROWS or len(seen) != WORKERS * ROWS:
            faults.append(f"{len(rows)} records, {len(seen)} distinct, expected {WORKERS * ROWS}")

        # No two records point at the same memo block.
        with open(table, "rb") as f:
            data = f.read()
        header, length = data[8] | (data[9] << 8), data[10] | (data[11] << 8)
        blocks = [data[header + r * length + 8: header + r * length + 18].strip() for r in range(len(rows))]
        if len(set(blocks)) != len(blocks):
            faults.append("two records share a memo block")
    for f in faults[:20]:
        print("FAULT", f)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
