#!/usr/bin/env python3
"""Counts 32-bit ARM instructions per byte for the ARM section of `make bench`.

  arm_count.py --out DIR --insn-count TOOL [--peer-root ROOT] [--jobs N] [--file NAME]
               [--qemu QEMU] [--sysroot DIR] [--cpu MODEL] [--primitives A,B] [--libraries A,B]
               NAME=BUILD ...

BUILD/bench/cryptor_insn_driver (one per compiler NAME) runs each primitive at 64 KiB and at
128 KiB under qemu-arm, counted by TOOL; the difference divided by 64 Ki is instructions per byte,
with start-up and fixed work cancelled. The peers compiled into the driver (the published XXTEA
loop) are counted for every compiler; OpenSSL and zlib, Debian's armel binaries, once, with
OPENSSL_armcap=0 so that OpenSSL takes its integer ARMv4 code. Writes DIR/arm.json.

The other counts of the section use the same script: --cpu runs qemu's CPU model MODEL
(QEMU_CPU; cortex-a15 has none of the ARMv8 extensions), --qemu and --sysroot another emulator
(qemu-aarch64), --primitives and --libraries replace the lists below (empty: none), BUILD may
name a driver program instead of a build folder (bench/peer_driver.c, for peers of another ABI),
and --file names the output instead of arm.json.
"""
import argparse, concurrent.futures, gzip, json, os, re, subprocess, sys, time

from buildinfo import compiler, first_line

OURS = ["xxtea-encrypt", "xxtea-decrypt", "tea-framed-encrypt", "tea-framed-decrypt", "md5", "sha1",
        "sha256", "crc32", "published-xxtea-encrypt", "published-xxtea-decrypt"]
LIBRARIES = ["openssl-md5", "openssl-sha1", "openssl-sha256", "zlib-crc32"]
SIZES = (64 * 1024, 128 * 1024)
SYSROOT = "/usr/arm-linux-gnueabi"


def count(tool, driver, primitive, size, qemu="qemu-arm", sysroot=SYSROOT, cpu=""):
    env = {**os.environ, "OPENSSL_armcap": "0"}
    if cpu:
        env["QEMU_CPU"] = cpu
    out = subprocess.run([tool, "--qemu", qemu, "-L", sysroot, "--", driver, primitive, str(size)],
                         env=env, capture_output=True, text=True)
    m = re.search(r"^(\d+) instructions executed .*exit status (\d+)\)", out.stdout, re.M)
    if out.returncode != 0 or not m or m.group(2) != "0":
        raise RuntimeError(f"{driver} {primitive} {size}: {out.stdout}{out.stderr}")
    return int(m.group(1))


def package_version(root, package):
    try:
        with gzip.open(os.path.join(root, "usr/share/doc", package, "changelog.Debian.gz"), "rt") as f:
            return f.readline().split()[1].strip("()")
    except (OSError, IndexError):
        return ""


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--out", required=True)
    ap.add_argument("--insn-count", required=True)
    ap.add_argument("--peer-root", default="")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--file", default="arm.json")
    ap.add_argument("--qemu", default="qemu-arm")
    ap.add_argument("--sysroot", default=SYSROOT)
    ap.add_argument("--cpu", default="")
    ap.add_argument("--primitives", default=None)
    ap.add_argument("--libraries", default=None)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    words = lambda arg, default: default if arg is None else [w for w in arg.split(",") if w]
    ours, libraries = words(a.primitives, OURS), words(a.libraries, LIBRARIES)
    builds = [named.split("=", 1) for named in a.builds]
    driver = lambda build: build if os.path.isfile(build) else os.path.join(build, "bench/cryptor_insn_driver")
    work = [(name, build, p) for i, (name, build) in enumerate(builds)
            for p in ours + (libraries if i == 0 else [])]
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = {(name, p, size): pool.submit(count, a.insn_count, driver(build), p, size, a.qemu,
                                             a.sysroot, a.cpu)
                for name, build, p in work for size in SIZES}
        result = {}
        for (name, p, size), job in jobs.items():
            result.setdefault(name, {}).setdefault(p, {})[size] = job.result()
    per_byte = {name: {p: (c[SIZES[1]] - c[SIZES[0]]) / (SIZES[1] - SIZES[0])
                       for p, c in prims.items()} for name, prims in result.items()}
    meta = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "compilers": {name: compiler(build) for name, build in builds
                          if not os.path.isfile(build)},
            "cpu": a.cpu or "default",
            "openssl": package_version(a.peer_root, "libssl3"),
            "zlib": package_version(a.peer_root, "zlib1g"),
            "libdeflate": package_version(a.peer_root, "libdeflate-dev"),
            "qemu": first_line([a.qemu, "--version"]), "sizes": SIZES}
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, a.file), "w") as f:
        json.dump({"insn_per_byte": per_byte, "counts": result, "meta": meta}, f, indent=1)
    for name, prims in per_byte.items():
        print(f"arm_count: {name}: " + ", ".join(f"{p} {v:.1f}" for p, v in prims.items()))
    print(f"arm_count: {len(jobs)} counts in {time.time() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
