#!/usr/bin/env python3
"""The batch calls beside the one-message loop, for `make bench` (bench-batch).

  batch_speed.py --bench BINARY --out DIR [--cpu N|auto] [--repetitions R]

Runs BINARY (bench/batch_bench.cc, the gcc Release build's cryptor_batch_bench) pinned with
taskset to one core (the idlest, as run_host.py picks it), every case's batch and loop randomly
interleaved over R repetitions. A figure is the least time of its repetitions, and each ratio is
the loop's over the batch's, both of one process on one core. The clock the binary measures after
each run turns times into cycles per byte. A row is written only where the CPU has the case's path
(the binary skips the others); each goal is held by encrypt and by decrypt.

Writes DIR/goals-batch.json (a list of {name, value, goal, cmp, unit, note}) and DIR/batch.json
with every case's figures, the edges included, and prints them.
"""
import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_host import idlest_cpu  # noqa: E402

# (row name, case, goal): the goals of the batch calls against the one-message loop.
GOALS = [
    ("AVX-512, 64 msgs of 256 B", "avx512/64x256", 12),
    ("AVX-512, 64 msgs of 512 B", "avx512/64x512", 12),
    ("AVX-512, 64 msgs of 1 KiB", "avx512/64x1024", 12),
    ("AVX-512, 1,024 msgs of 64 B", "avx512/1024x64", 12),
    ("AVX-512, 1,024 msgs of 16 B", "avx512/1024x16", 8),
    ("AVX-512, 64 msgs of 4 KiB", "avx512/64x4096", 9),
    ("AVX-512, 16 msgs of 256 B", "avx512/16x256", 5),
    ("AVX-512, 16 msgs of 1 KiB", "avx512/16x1024", 5),
    ("AVX2, 64 msgs of 256 B", "avx2/64x256", 8),
    ("AVX2, 64 msgs of 512 B", "avx2/64x512", 8),
    ("AVX2, 64 msgs of 1 KiB", "avx2/64x1024", 8),
    ("AVX2, 1,024 msgs of 64 B", "avx2/1024x64", 8),
    ("AVX2, 1,024 msgs of 16 B", "avx2/1024x16", 5),
    ("10,000 msgs of 16 B-4 KiB spread evenly", "best/10000-spread-16-4096", 2),
]
# Every other case of the binary is a mix that must not be slower than the loop.
MIX_GOAL = 0.97


def run(binary, cpu, repetitions):
    out = subprocess.run(
        ["taskset", "-c", str(cpu), binary, f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.05",
         "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    best, clock, plain_bytes = {}, {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b.get("time_unit", "ns")]
        ns = b["real_time"] * scale
        if ns < best.get(name, float("inf")):
            best[name] = ns
        clock[name] = max(clock.get(name, 0), b.get("clock_hz", 0))
        plain_bytes[name] = b.get("bytes_per_second", 0) * ns / 1e9
    return best, clock, plain_bytes


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--bench", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--cpu", default="auto")
    ap.add_argument("--repetitions", type=int, default=7)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    if a.cpu == "auto":
        cpu, idle = idlest_cpu()
        print(f"batch_speed: pinned to core {cpu} ({idle:.0%} idle over the last three seconds)")
    else:
        cpu = int(a.cpu)
    best, clock, plain_bytes = run(a.bench, cpu, a.repetitions)
    cases = {}
    for name in best:
        kind, _, case = name.partition("/")
        if not kind.startswith("BM_Batch"):
            continue
        op = kind[len("BM_Batch"):]
        loop = best.get(f"BM_Loop{op}/{case}")
        if loop is None:
            continue
        hz = clock[name]
        nbytes = plain_bytes[name]
        cpb = best[name] * 1e-9 * hz / nbytes if hz and nbytes else None
        loop_cpb = loop * 1e-9 * hz / nbytes if hz and nbytes else None
        cases.setdefault(case, {})[op] = {"batch_ns": best[name], "loop_ns": loop,
                                          "ratio": loop / best[name], "batch_cpb": cpb,
                                          "loop_cpb": loop_cpb}
    rows = []
    goal_of = {case: (label, goal) for label, case, goal in GOALS}
    for case in sorted(cases):
        label, goal = goal_of.get(case, (f"mix {case}", MIX_GOAL))
        for op, f in sorted(cases[case].items()):
            cpb = f"{f['batch_cpb']:.2f} c/B against {f['loop_cpb']:.2f}" if f["batch_cpb"] else ""
            rows.append({"name": f"Batch {op.lower()}: {label}", "value": round(f["ratio"], 2),
                         "goal": goal, "cmp": ">=", "unit": "x",
                         "note": f"the one-message loop over the same batch, one core ({cpb}; "
                                 f"min of {a.repetitions})"})
    with open(os.path.join(a.out, "goals-batch.json"), "w") as f:
        json.dump(rows, f, indent=1)
    with open(os.path.join(a.out, "batch.json"), "w") as f:
        json.dump({"cpu": cpu, "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
                   "load": os.getloadavg(), "cases": cases}, f, indent=1)
    for r in rows:
        ok = r["value"] >= r["goal"]
        print(f"batch_speed: {r['name']}: {r['value']:.2f}x (goal >= {r['goal']}) "
              f"{'met' if ok else 'NOT MET'}; {r['note']}")


if __name__ == "__main__":
    sys.exit(main())
