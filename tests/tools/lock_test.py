#!/usr/bin/env python3
"""vcdx lock-test against locks another program holds: this script takes
the lock bytes itself (with the system's record locks, which the driver's
locks conflict with between processes) and checks what the tool reports.
Wrong lock offsets, a query that misses a lock or a lock left behind by the
test are the faults this looks for."""
import fcntl
import os
import subprocess
import sys
import tempfile

SCHEME_A = 0x40000000
SCHEME_B_TOP = 0x7FFFFFFE


def lock_test(vcdx, table, *options):
    out = subprocess.run([vcdx, "lock-test", table, *options], capture_output=True, check=True).stdout.decode()
    return dict(line.split("=", 1) for line in out.splitlines())


def main():
    vcdx = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "LOCKS.DBF")
        subprocess.run([vcdx, "create", table, "NAME:C:20", "PRICE:N:8:2"], check=True)
        rows = "NAME,PRICE\n" + "".join(f"n{i},{i}.5\n" for i in range(1, 6))
        subprocess.run([vcdx, "append", table], input=rows.encode(), check=True, capture_output=True)
        info = dict(line.split("=", 1) for line in
                    subprocess.run([vcdx, "info", table], capture_output=True, check=True).stdout.decode().splitlines()
                    if not line.startswith("field="))
        if info.get("lock_scheme") != "A":
            faults.append(f"info lock_scheme={info.get('lock_scheme')}, expected A")
        header, length = int(info["header_length"]), int(info["record_length"])

        def record_a(n):
            return SCHEME_A + header + (n - 1) * length, 1

        cases = [
            ("nothing locked", [], [], {"file_locked": "0", "header_locked": "0", "locked_records": ""}),
            ("two records", [record_a(2), record_a(4)], [],
             {"file_locked": "0", "header_locked": "0", "locked_records": "2,4"}),
            ("header", [(SCHEME_A, 1)], [], {"file_locked": "0", "header_locked": "1", "locked_records": ""}),
            ("whole file", [(SCHEME_A, 0x3FFFFFFF)], [],
             {"file_locked": "1", "header_locked": "1", "locked_records": "all"}),
            ("scheme B record", [(SCHEME_B_TOP - 3, 1)], ["--lock-scheme", "B"],
             {"lock_scheme": "B", "file_locked": "0", "header_locked": "0", "locked_records": "3"}),
            ("scheme A ignores scheme B bytes", [(SCHEME_B_TOP - 3, 1), (SCHEME_B_TOP, 1)], [],
             {"lock_scheme": "A", "file_locked": "0", "header_locked": "0", "locked_records": ""}),
        ]
        for name, ranges, options, expected in cases:
            fd = os.open(table, os.O_RDWR)
            try:
                for start, size in ranges:
                    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, size, start, os.SEEK_SET)
                got = lock_test(vcdx, table, *options)
            finally:
                os.close(fd)
            for key, value in expected.items():
                if got.get(key) != value:
                    faults.append(f"{name}: {key}={got.get(key)!r}, expected {value!r}")

        # The test itself leaves nothing locked: every byte is free again.
        fd = os.open(table, os.O_RDWR)
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 0x3FFFFFFF, SCHEME_A, os.SEEK_SET)
        except OSError:
            faults.append("a lock was left behind")
        os.close(fd)
    for f in faults:
        print("FAULT", f)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
