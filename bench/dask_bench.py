#!/usr/bin/env python3
"""The re-keying job of python/examples/rekey.py on a LocalCluster, for `make bench` (bench-dask).

  dask_bench.py --out DIR [--partitions P] [--records R] [--rounds N]

Run by a Python that imports the installed libcryptor and Dask. Makes a data set of P partitions
of R records of 64 bytes each (base64 lines), then re-keys it on a LocalCluster of 1 and of 4
worker processes (one thread each, on loopback), N rounds each, the cluster started before the
clock runs. The figure of each is records per second over the best round. Writes
DIR/goals-dask.json: the two rates, and the speed-up of 4 workers over 1 (bounded at 2x: the
partitions are independent, so four processes on four idle cores must at least double one).
"""
import argparse
import base64
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(HERE), "python", "examples")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--partitions", type=int, default=16)
    parser.add_argument("--records", type=int, default=25000)
    parser.add_argument("--rounds", type=int, default=3)
    a = parser.parse_args()

    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [EXAMPLES, os.environ.get("PYTHONPATH")]))
    sys.path.insert(0, EXAMPLES)
    import libcryptor
    import rekey
    from distributed import Client, LocalCluster

    work = tempfile.mkdtemp()
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        old, new = os.path.join(work, "old"), os.path.join(work, "new")
        with open(old, "wb") as f:
            f.write(b"old bench key")
        with open(new, "wb") as f:
            f.write(b"new bench key")
        plain = [os.urandom(64) for _ in range(a.records)]
        for i in range(a.partitions):
            with open(os.path.join(src, f"part-{i:03d}"), "wb") as f:
                f.write(b"".join(base64.b64encode(c) + b"\n"
                                 for c in libcryptor.encrypt_many(plain, b"old bench key")))
        total = a.partitions * a.records
        rates = {}
        for workers in (1, 4):
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address=None)
            with Client(cluster) as client:
                best = float("inf")
                for r in range(a.rounds):
                    dst = os.path.join(work, f"dst-{workers}-{r}")
                    start = time.perf_counter()
                    assert rekey.rekey(client, src, dst, old, new) == total
                    best = min(best, time.perf_counter() - start)
                    shutil.rmtree(dst)
            cluster.close()
            rates[workers] = total / best
            print(f"dask_bench: {workers} worker(s): {rates[workers]:,.0f} records/s")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    note = f"{a.partitions} partitions of {a.records} records of 64 B, base64 lines, best of {a.rounds}"
    rows = [
        {"name": "Dask re-key, 1 worker", "value": rates[1], "goal": 1, "cmp": ">=",
         "unit": "records/s", "note": note},
        {"name": "Dask re-key, 4 workers", "value": rates[4], "goal": 1, "cmp": ">=",
         "unit": "records/s", "note": note},
        {"name": "Dask re-key, 4 workers over 1", "value": rates[4] / rates[1], "goal": 2.0,
         "cmp": ">=", "unit": "x", "note": "the two rows above"},
    ]
    with open(os.path.join(a.out, "goals-dask.json"), "w") as f:
        json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
