#!/usr/bin/env python3
"""Counts SHA-1 and SHA-256 instructions per byte on ARM for `make bench`, on both kinds of CPU.

  sha_count.py --out DIR [--jobs N] [--armhf-driver PROGRAM] ARCH:NAME=BUILD ...

The library picks its SHA code at run time, so each 32-bit ARM build (ARCH arm, one per compiler
NAME) is counted under qemu's default CPU (the ARMv8 SHA instructions) and under -cpu cortex-a15
(ARMv7: the portable code); AArch64 builds (ARCH arm64) under qemu-aarch64's default CPU.
BUILD/bench/cryptor_insn_driver runs each digest at 64 KiB and at 128 KiB, counted by
insn_count.py, and the difference divided by 64 Ki is instructions per byte, as in arm_count.py.
The peers take their best code: OpenSSL without OPENSSL_armcap, Debian's arm64 build linked into
the first arm64 driver, and Debian's armhf build through PROGRAM (bench/openssl_driver.c; the
softfp driver cannot link it).
Writes DIR/arm-sha.json.
"""
import argparse, concurrent.futures, json, os, sys, time

from buildinfo import compiler, first_line
from insn_count import count as count_insns

OURS = ["sha1", "sha256"]
PEERS = ["openssl-sha1", "openssl-sha256"]
SIZES = (64 * 1024, 128 * 1024)
TARGETS = {"arm": ("qemu-arm", "/usr/arm-linux-gnueabi", ["default", "cortex-a15"]),
           "arm64": ("qemu-aarch64", "/usr/aarch64-linux-gnu", ["default"])}


def count(qemu, sysroot, cpu, driver, primitive, size):
    env = {k: v for k, v in os.environ.items() if k != "OPENSSL_armcap"}
    total, rc, out = count_insns([qemu, "-L", sysroot], [driver, primitive, str(size)],
                                 None if cpu == "default" else cpu, env=env)
    if rc != 0:
        raise RuntimeError(f"{driver} {primitive} {size} on {cpu}: exit status {rc}: {out}")
    return total


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--out", required=True)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--armhf-driver", default="")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    work, compilers = [], {}  # (arch, name, cpu, driver, primitive)
    for named in a.builds:
        arch, rest = named.split(":", 1)
        name, build = rest.split("=", 1)
        first = not any(w[0] == arch for w in work)
        compilers.setdefault(arch, {})[name] = compiler(build)
        driver = os.path.join(build, "bench/cryptor_insn_driver")
        for cpu in TARGETS[arch][2]:
            for p in OURS + (PEERS if arch == "arm64" and first and cpu == "default" else []):
                work.append((arch, name, cpu, driver, p))
    if a.armhf_driver:
        for p in PEERS:
            work.append(("arm", "armhf-openssl", "default", a.armhf_driver, p))
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = {(w, size): pool.submit(count, TARGETS[w[0]][0], TARGETS[w[0]][1], w[2], w[3], w[4],
                                       size)
                for w in work for size in SIZES}
        counts = {k: j.result() for k, j in jobs.items()}
    per_byte = {}
    for (arch, name, cpu, _, p) in work:
        c = [counts[((arch, name, cpu, _, p), s)] for s in SIZES]
        per_byte.setdefault(arch, {}).setdefault(name, {}).setdefault(cpu, {})[p] = \
            (c[1] - c[0]) / (SIZES[1] - SIZES[0])
    meta = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "compilers": compilers,
            "qemu": first_line(["qemu-arm", "--version"]), "sizes": SIZES}
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "arm-sha.json"), "w") as f:
        json.dump({"insn_per_byte": per_byte, "meta": meta}, f, indent=1)
    for arch, names in per_byte.items():
        for name, cpus in names.items():
            for cpu, prims in cpus.items():
                print(f"sha_count: {arch} {name} {cpu}: "
                      + ", ".join(f"{p} {v:.2f}" for p, v in prims.items()))
    print(f"sha_count: {len(jobs)} counts in {time.time() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
