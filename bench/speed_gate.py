#!/usr/bin/env python3
"""The speed gate: fails when a primitive takes more instructions per byte on 32-bit ARM than
the last `make bench` run recorded, plus 2%.

  speed_gate.py --docs BENCHMARKS_MD --compiler NAME --version X.Y.Z --driver DRIVER -- QEMU...

Reads the block of docs/benchmarks.md that bench/report.py writes (each primitive, the qemu CPU
model it runs under, "default" for qemu's own, and its figure per compiler, NAME being the
family and major version: gcc12, clang14, clang19), then counts DRIVER (cryptor_insn_driver) over
each primitive at two sizes under QEMU with bench/insn_count.py. The difference over the extra
bytes is the primitive's instructions per byte, start-up and fixed work cancelled; counts are
exact, so the result is the same on every machine. Exits 77 (skipped) when the figures were
counted with another version of the compiler.
"""
import argparse, concurrent.futures, os, re, sys

from insn_count import count
from report import GATE_HEAD

MARGIN = 1.02
# Small, so that the logs stay short; the per-byte figures match those at 64 and 128 KiB.
SIZES = (4096, 8192)
# The NEON lanes run whole calls of 8 messages of 1 KiB on 32-bit ARM: two and four of them.
LANE_SIZES = (16384, 32768)


def sizes(primitive):
    return LANE_SIZES if primitive.startswith("xxtea-lanes-") else SIZES
SKIP = 77


def ceilings(path, compiler):
    """({(primitive, cpu): figure or None}, the version the figures were counted with)."""
    with open(path) as f:
        lines = f.read().splitlines()
    at = next((i for i, line in enumerate(lines) if line.startswith(GATE_HEAD)), None)
    if at is None:
        sys.exit(f"speed_gate: no block '{GATE_HEAD}' in {path}: run make bench")
    columns = dict(c.split("=", 1) for c in lines[at][len(GATE_HEAD):].split())
    if compiler not in columns:
        sys.exit(f"speed_gate: {path} has no figures for {compiler}")
    index = list(columns).index(compiler)
    rows = {}
    for line in lines[at + 1:]:
        if line.startswith("```"):
            break
        primitive, cpu, *values = line.split()
        value = values[index]
        rows[(primitive, cpu)] = None if value == "-" else float(value)
    return rows, columns[compiler]


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--docs", required=True)
    ap.add_argument("--compiler", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("qemu", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    qemu = a.qemu[1:] if a.qemu[:1] == ["--"] else a.qemu
    rows, version = ceilings(a.docs, a.compiler)
    if version != a.version:
        print(f"speed_gate: the figures are {a.compiler} {version}'s, this build is {a.version}'s")
        return SKIP
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = {(row, size): pool.submit(count, qemu, [a.driver, row[0], str(size)],
                                          None if row[1] == "default" else row[1])
                for row, figure in rows.items() if figure is not None
                for size in sizes(row[0])}
        failed = []
        for (primitive, cpu), figure in rows.items():
            if figure is None:
                print(f"{primitive:20} {cpu:12} no figure for {a.compiler}")
                continue
            small, large = sizes(primitive)
            results = [jobs[((primitive, cpu), size)].result() for size in (small, large)]
            bad = [r for r in results if r[1] != 0]
            if bad:
                failed.append(f"{primitive} on {cpu}: exit status {bad[0][1]}: {bad[0][2]}")
                continue
            per_byte = (results[1][0] - results[0][0]) / (large - small)
            ok = per_byte <= figure * MARGIN
            print(f"{primitive:20} {cpu:12} {per_byte:8.3f} insn/B, figure {figure:.3f}, "
                  f"ceiling {figure * MARGIN:.3f}: {'ok' if ok else 'OVER'}")
            if not ok:
                failed.append(f"{primitive} on {cpu}: {per_byte:.3f} insn/B over the ceiling "
                              f"{figure * MARGIN:.3f} ({figure:.3f} + 2%)")
    if failed:
        print("speed_gate: " + "\nspeed_gate: ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
