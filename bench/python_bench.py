#!/usr/bin/env python3
"""The Python package's speed beside the C call, for `make bench` (bench-python).

  python_bench.py --c-bench BINARY --out DIR [--cpu N|auto] [--thread-cpus LIST|auto] [--rounds R]

Run by a Python that imports the installed libcryptor. On one core (the idlest, as run_host.py
picks it), R rounds each run the C benchmark (BINARY, the Google Benchmark cryptor_bench,
BM_CryptorEncrypt at 16 bytes and 1 MiB with a 16-byte key) pinned with taskset, then
libcryptor.encrypt on the same inputs and key, this process pinned to the same core: min-of-N
batches timed with time.perf_counter_ns, ten calls unrolled per loop step, each call's result
dropped as a caller would drop it. The figure of each side is its minimum over every round. Then,
on four cores, four threads each encrypting its own 16 MiB, each thread pinned to one of the
cores, against one thread encrypting 16 MiB on the fastest of those cores, min-of-N; the speed-up
is 4 x one / four. And decrypt_many over 10,000 ciphertexts of 64-byte messages against a loop of
decrypt over the same list, on the first core.

Writes DIR/goals-python.json: a list of {name, value, goal, cmp, unit, note}; and
DIR/python.json with the raw figures.
"""
import argparse
import json
import os
import subprocess
import sys
import threading
import time

import libcryptor
from run_host import cpu_times, idlest_cpu

KEY = bytes(range(1, 17))  # cryptor_bench's key: its first 16 bytes
C_FILTER = "BM_CryptorEncrypt/(16|1048576)/0/16$"
SIZES = {16: (2000, 40), 1 << 20: (2, 25)}  # bytes: (loop steps per batch, batches)
THREAD_LEN = 16 << 20
THREADS = 4
MANY_COUNT, MANY_SIZE = 10000, 64  # the batch row: messages and bytes each


def c_times(binary, cpu, repetitions):
    """ns per BM_CryptorEncrypt call at each size, the minimum over the repetitions."""
    out = subprocess.run(
        ["taskset", "-c", str(cpu), binary, f"--benchmark_filter={C_FILTER}",
         f"--benchmark_repetitions={repetitions}", "--benchmark_min_time=0.05",
         "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        size = int(b["name"].split("/")[1])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b.get("time_unit", "ns")]
        best[size] = min(best.get(size, float("inf")), b["real_time"] * scale)
    return best


def unrolled(calls):
    """A function running `steps` loop steps of `calls` encrypt calls each."""
    body = "\n".join(["        enc(data, key)"] * calls)
    text = f"def run(enc, data, key, steps):\n    for _ in range(steps):\n{body}\n"
    space = {}
    exec(text, space)  # the calls written out, so the loop costs a tenth per call
    return space["run"]


def python_time(size, steps, batches):
    run = unrolled(10)
    data = bytes(0x33 for _ in range(size))
    enc = libcryptor.encrypt
    run(enc, data, KEY, max(1, steps // 10))  # warm: allocator, caches
    best = float("inf")
    for _ in range(batches):
        t0 = time.perf_counter_ns()
        run(enc, data, KEY, steps)
        best = min(best, time.perf_counter_ns() - t0)
    return best / (steps * 10)


def many_times(count, size, rounds):
    """Seconds for decrypt_many over count messages of size bytes, and for a loop of decrypt over
    the same messages, each the minimum over rounds (each message under the same 16-byte key)."""
    cipher = [libcryptor.encrypt(os.urandom(size), KEY) for _ in range(count)]
    dec = libcryptor.decrypt
    many, loop = float("inf"), float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter_ns()
        libcryptor.decrypt_many(cipher, KEY)
        t1 = time.perf_counter_ns()
        for c in cipher:
            dec(c, KEY)
        t2 = time.perf_counter_ns()
        many, loop = min(many, t1 - t0), min(loop, t2 - t1)
    return many / 1e9, loop / 1e9


def idlest_cpus(n):
    """The n cores with the most idle time over three seconds (core 0 last)."""
    a = cpu_times(); time.sleep(3); b = cpu_times()
    allowed = os.sched_getaffinity(0)
    def idle(c):
        total = b[c][1] - a[c][1]
        return (b[c][0] - a[c][0]) / total if total else 0.0
    cpus = sorted((c for c in b if c in a and c in allowed), key=lambda c: (-idle(c), c == 0, c))
    return cpus[:n]


def threads_time(count, cpus, rounds):
    """Seconds for count threads each encrypting its own THREAD_LEN bytes, min over rounds. Each
    thread is pinned to a core of its own: left to the scheduler on a loaded machine, two of them
    were measured to share a core while another ran other work (2.6 times one thread, not 3.9)."""
    inputs = [bytes([i]) * THREAD_LEN for i in range(count)]
    start, end = threading.Barrier(count + 1), threading.Barrier(count + 1)
    stop = []

    # Each thread times its own call: the span runs from the first start to the last end, so a
    # late wake-up of the main thread (which shares the cores) cannot shorten it.
    spans = [(0, 0)] * count

    def work(i, data, cpu):
        os.sched_setaffinity(0, {cpu})  # this thread alone
        while True:
            start.wait()
            if stop:
                return
            t0 = time.perf_counter_ns()
            libcryptor.encrypt(data, KEY)
            spans[i] = (t0, time.perf_counter_ns())
            end.wait()

    workers = [threading.Thread(target=work, args=(i, d, c))
               for i, (d, c) in enumerate(zip(inputs, cpus))]
    for w in workers:
        w.start()
    best = float("inf")
    for r in range(rounds + 2):  # two rounds to warm the allocator's arenas
        start.wait()
        end.wait()
        if r >= 2:
            best = min(best, max(e for _, e in spans) - min(s for s, _ in spans))
    stop.append(True)
    start.wait()
    for w in workers:
        w.join()
    return best / 1e9


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--c-bench", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--cpu", default="auto")
    ap.add_argument("--thread-cpus", default="auto")
    ap.add_argument("--rounds", type=int, default=5)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    cpu = idlest_cpu()[0] if a.cpu == "auto" else int(a.cpu)
    quad = (idlest_cpus(THREADS) if a.thread_cpus == "auto"
            else [int(c) for c in a.thread_cpus.split(",")])
    if len(quad) < THREADS:
        sys.exit(f"python_bench: the threads row needs {THREADS} cores, {len(quad)} allowed")
    print(f"python_bench: core {cpu}; threads on cores {','.join(map(str, quad))}")

    c_best, py_best = {}, {}
    for _ in range(a.rounds):
        for size, t in c_times(a.c_bench, cpu, 3).items():
            c_best[size] = min(c_best.get(size, float("inf")), t)
        os.sched_setaffinity(0, {cpu})
        for size, (steps, batches) in SIZES.items():
            py_best[size] = min(py_best.get(size, float("inf")), python_time(size, steps, batches))
        os.sched_setaffinity(0, set(quad))

    os.sched_setaffinity(0, {cpu})
    many, loop = many_times(MANY_COUNT, MANY_SIZE, 2 * a.rounds)
    os.sched_setaffinity(0, set(quad))

    # One thread on each of the cores, the fastest kept: the cores of a shared machine differ.
    one = min(threads_time(1, [c], 7) for c in quad)
    four = threads_time(THREADS, quad, 7)
    speedup = THREADS * one / four

    rows = []
    for size, goal, label in ((16, 1.5, "16 B"), (1 << 20, 1.05, "1 MiB")):
        rows.append({"name": f"python encrypt {label} / C call", "value": py_best[size] / c_best[size],
                     "goal": goal, "cmp": "<=", "unit": "x",
                     "note": f"libcryptor.encrypt {py_best[size]:.1f} ns, cryptor_encrypt "
                             f"{c_best[size]:.1f} ns per call (16-byte key, core {cpu}, min of "
                             f"{a.rounds} rounds)"})
    rows.append({"name": f"python {THREADS} threads x 16 MiB encrypt speed-up over one",
                 "value": speedup, "goal": 3.2, "cmp": ">=", "unit": "x",
                 "note": f"one thread {one * 1e3:.2f} ms, {THREADS} threads {four * 1e3:.2f} ms "
                         f"(a thread per core, cores {','.join(map(str, quad))}, min of 7)"})
    rows.append({"name": f"python decrypt_many speed-up over a loop of decrypt, {MANY_COUNT:,} x "
                         f"{MANY_SIZE} B", "value": loop / many, "goal": 4.0, "cmp": ">=", "unit": "x",
                 "note": f"decrypt_many {many * 1e3:.2f} ms, the loop {loop * 1e3:.2f} ms (16-byte "
                         f"key, core {cpu}, min of {2 * a.rounds})"})
    with open(os.path.join(a.out, "goals-python.json"), "w") as f:
        json.dump(rows, f, indent=1)
    with open(os.path.join(a.out, "python.json"), "w") as f:
        json.dump({"cpu": cpu, "thread_cpus": quad, "c_ns": c_best, "python_ns": py_best,
                   "one_thread_s": one, "four_threads_s": four,
                   "python": sys.version, "load": os.getloadavg()}, f, indent=1)
    for r in rows:
        ok = r["value"] <= r["goal"] if r["cmp"] == "<=" else r["value"] >= r["goal"]
        print(f"python_bench: {r['name']}: {r['value']:.3f} (goal {r['cmp']} {r['goal']}) "
              f"{'met' if ok else 'NOT MET'}; {r['note']}")


if __name__ == "__main__":
    sys.exit(main())
