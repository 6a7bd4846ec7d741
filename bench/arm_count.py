#!/usr/bin/env python3
"""Counts ARM instructions per byte for the ARM sections of `make bench`.

  arm_count.py --out DIR [--arch arm|arm64] [--peer-root ROOT] [--peer PRIMITIVE[@CPU]=PROGRAM ...]
               [--jobs N] NAME=BUILD ...

BUILD/bench/cryptor_insn_driver (one per compiler NAME) runs each primitive at 64 KiB and at
128 KiB under qemu with the CPU model of its row, counted by insn_count.py; the difference
divided by 64 Ki is instructions per byte, with start-up and fixed work cancelled. --arch picks
the emulator, its sysroot and the rows: arm (qemu-arm, the report's ARM_ROWS, DIR/arm.json) or
arm64 (qemu-aarch64, ARM64_ROWS, DIR/arm64.json), each with its NEON lane rows (LANE_ROWS: the
lanes and the one-message loop beside them). The peers compiled into the driver (the
published XXTEA loop) are counted for every compiler; the libraries (OpenSSL, zlib, libdeflate:
Debian's binaries under ROOT, linked into the driver) once, through the first build's driver or
through PROGRAM where --peer names one for that primitive (on that CPU model, with @CPU):
bench/openssl_driver.c and bench/peer_driver.c, for the peers of another ABI. On an
ARMv7 CPU OpenSSL runs with OPENSSL_armcap=0, its integer ARMv4 code. The counts are keyed
PRIMITIVE@CPU.
"""
import argparse, concurrent.futures, gzip, json, os, sys, time

from buildinfo import compiler, first_line
from insn_count import count as count_insns
from report import ARM_ROWS, ARM64_ROWS, ARMV7, LANE_ROWS, row_peers

TARGETS = {"arm": ("qemu-arm", "/usr/arm-linux-gnueabi", ARM_ROWS, "arm.json"),
           "arm64": ("qemu-aarch64", "/usr/aarch64-linux-gnu", ARM64_ROWS, "arm64.json")}
SIZES = (64 * 1024, 128 * 1024)


def count(qemu, sysroot, driver, primitive, cpu, size):
    env = {k: v for k, v in os.environ.items() if k != "OPENSSL_armcap"}
    if cpu == ARMV7:
        env["OPENSSL_armcap"] = "0"
    total, rc, out = count_insns([qemu, "-L", sysroot], [driver, primitive, str(size)],
                                 None if cpu == "default" else cpu, env=env)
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
    ap.add_argument("--arch", choices=sorted(TARGETS), default="arm")
    ap.add_argument("--peer-root", default="")
    ap.add_argument("--peer", action="append", default=[])
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    qemu, sysroot, rows, file = TARGETS[a.arch]
    programs = dict(p.split("=", 1) for p in a.peer)
    # (primitive, CPU model) as the rows name them: the library's and the published loops' for
    # every compiler, the libraries' once.
    ours = list(dict.fromkeys([(r[1], r[4]) for r in rows] +
                              [(p, r[4]) for r in rows for p in row_peers(r)
                               if p.startswith("published")] +
                              [(p, r[3]) for r in LANE_ROWS[a.arch] for p in (r[1], r[2])]))
    libraries = list(dict.fromkeys((p, r[4]) for r in rows for p in row_peers(r)
                                   if not p.startswith("published")))
    builds = [named.split("=", 1) for named in a.builds]
    driver = lambda build: os.path.join(build, "bench/cryptor_insn_driver")
    work = [(name, driver(build), p, cpu) for name, build in builds for p, cpu in ours]
    program = lambda p, cpu: programs.get(f"{p}@{cpu}", programs.get(p, driver(builds[0][1])))
    work += [(builds[0][0], program(p, cpu), p, cpu) for p, cpu in libraries]
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = {(name, f"{p}@{cpu}", size): pool.submit(count, qemu, sysroot, program, p, cpu, size)
                for name, program, p, cpu in work for size in SIZES}
        result = {}
        for (name, p, size), job in jobs.items():
            result.setdefault(name, {}).setdefault(p, {})[size] = job.result()
    per_byte = {name: {p: (c[SIZES[1]] - c[SIZES[0]]) / (SIZES[1] - SIZES[0])
                       for p, c in prims.items()} for name, prims in result.items()}
    meta = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "compilers": {name: compiler(build) for name, build in builds},
            "peer_programs": programs,
            "openssl": package_version(a.peer_root, "libssl3"),
            "zlib": package_version(a.peer_root, "zlib1g"),
            "libdeflate": package_version(a.peer_root, "libdeflate-dev"),
            "qemu": first_line([qemu, "--version"]), "sizes": SIZES}
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, file), "w") as f:
        json.dump({"insn_per_byte": per_byte, "counts": result, "meta": meta}, f, indent=1)
    for name, prims in per_byte.items():
        print(f"arm_count: {a.arch} {name}: " + ", ".join(f"{p} {v:.2f}" for p, v in prims.items()))
    print(f"arm_count: {len(jobs)} counts in {time.time() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
