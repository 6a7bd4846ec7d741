#!/usr/bin/env python3
"""Counts 32-bit ARM instructions per byte for the ARM section of `make bench`.

  arm_count.py --out DIR [--peer-root ROOT] [--jobs N] NAME=BUILD ...

BUILD/bench/cryptor_insn_driver (one per compiler NAME) runs each primitive at 64 KiB and at
128 KiB under qemu-arm with the CPU model of its row, counted by insn_count.py; the difference
divided by 64 Ki is instructions per byte, with start-up and fixed work cancelled. The peers
compiled into the driver (the published XXTEA loop) are counted for every compiler; OpenSSL and
zlib, Debian's armel binaries, once, with OPENSSL_armcap=0 so that OpenSSL takes its integer ARMv4
code. Writes DIR/arm.json, its counts keyed PRIMITIVE@CPU.
"""
import argparse, concurrent.futures, gzip, json, os, sys, time

from buildinfo import compiler, first_line
from insn_count import count as count_insns
from report import ARM_ROWS, ARMV7

# (primitive of the driver, qemu CPU model) as the report's rows name them: the library's and the
# published loops' for every compiler, the libraries' (OpenSSL, zlib) once, on ARMv7.
OURS = list(dict.fromkeys([(r[1], r[4]) for r in ARM_ROWS] +
                          [(r[2], r[4]) for r in ARM_ROWS if r[2] and r[2].startswith("published")]))
LIBRARIES = list(dict.fromkeys((r[2], ARMV7) for r in ARM_ROWS
                               if r[2] and not r[2].startswith("published")))
SIZES = (64 * 1024, 128 * 1024)
SYSROOT = "/usr/arm-linux-gnueabi"


def count(driver, primitive, cpu, size):
    total, rc, out = count_insns(["qemu-arm", "-L", SYSROOT], [driver, primitive, str(size)], cpu,
                                 env={**os.environ, "OPENSSL_armcap": "0"})
    if rc != 0:
        raise RuntimeError(f"{driver} {primitive} {size} on {cpu}: exit status {rc}: {out}")
    return total


def package_version(root, package):
    try:
        with gzip.open(os.path.join(root, "usr/share/doc", package, "changelog.Debian.gz"), "rt") as f:
            return f.readline().split()[1].strip("()")
    except (OSError, IndexError):
        return ""


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--out", required=True)
    ap.add_argument("--peer-root", default="")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    builds = [named.split("=", 1) for named in a.builds]
    work = [(name, build, p) for i, (name, build) in enumerate(builds)
            for p in OURS + (LIBRARIES if i == 0 else [])]
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = {(name, f"{p}@{cpu}", size):
                pool.submit(count, os.path.join(build, "bench/cryptor_insn_driver"), p, cpu, size)
                for name, build, (p, cpu) in work for size in SIZES}
        result = {}
        for (name, p, size), job in jobs.items():
            result.setdefault(name, {}).setdefault(p, {})[size] = job.result()
    per_byte = {name: {p: (c[SIZES[1]] - c[SIZES[0]]) / (SIZES[1] - SIZES[0])
                       for p, c in prims.items()} for name, prims in result.items()}
    meta = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "compilers": {name: compiler(build) for name, build in builds},
            "openssl": package_version(a.peer_root, "libssl3"),
            "zlib": package_version(a.peer_root, "zlib1g"),
            "qemu": first_line(["qemu-arm", "--version"]), "sizes": SIZES}
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "arm.json"), "w") as f:
        json.dump({"insn_per_byte": per_byte, "counts": result, "meta": meta}, f, indent=1)
    for name, prims in per_byte.items():
        print(f"arm_count: {name}: " + ", ".join(f"{p} {v:.1f}" for p, v in prims.items()))
    print(f"arm_count: {len(jobs)} counts in {time.time() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
