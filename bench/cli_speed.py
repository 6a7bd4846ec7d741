#!/usr/bin/env python3
"""Decoding speed and peak memory of the cryptor command's decrypt.

Decrypts one message of --mib MiB (128 by default) given raw, as hex, as
base64 on one line and as base64 wrapped at 76 columns (what coreutils'
base64 writes by default, and MIME), each run pinned to one core with
taskset, its output read from a pipe and dropped; the time of each encoding
is the least of --runs runs. The goals: hex and both base64 inputs take at
most 1.3 times as long as raw input, and every run peaks under 1.3 times the
message in resident memory (ru_maxrss from wait4). Also decrypts --records
records of 64 bytes, one base64 record a line (decrypt --lines), against one
message of the same total size as base64: the goal is at most 2 times as
long. Writes the rows to OUT/goals-cli.json as a list of
{"name", "value", "goal", "cmp", "unit", "note"}, and prints them:

    bench/cli_speed.py --out build/bench-results build/bench-gcc/cli/cryptor

Not a test: make bench runs it.
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

GOAL_TIME = 1.3
GOAL_MEMORY = 1.3
GOAL_LINES = 2.0
RECORD_LEN = 64
ENCODINGS = ["raw", "hex", "base64", "base64-76"]


def idlest_core():
    """The core with the least time spent busy since boot, as a cheap pick."""
    cores = os.sched_getaffinity(0)
    best, best_busy = min(cores), None
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if not fields[0].startswith("cpu") or fields[0] == "cpu":
                continue
            core = int(fields[0][3:])
            busy = sum(int(x) for x in fields[1:4])
            if core in cores and (best_busy is None or busy < best_busy):
                best, best_busy = core, busy
    return best


def timed(args, core):
    """Runs args pinned to core; returns (seconds, peak RSS in bytes)."""
    start = time.perf_counter()
    p = subprocess.Popen(["taskset", "-c", str(core), *args], stdout=subprocess.PIPE)
    while p.stdout.read(1 << 20):
        pass
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(args)} failed")
    return seconds, usage.ru_maxrss * 1024


def lines_row(cli, work, core, count, runs):
    """decrypt --lines of count records against one message of their size."""
    key = ["--key", "a key of more than sixteen bytes"]
    plain = os.path.join(work, "records")
    message = os.path.join(work, "records.message")
    data = os.urandom(count * RECORD_LEN)
    with open(message, "wb") as f:
        f.write(data)
    with open(plain, "wb") as f:
        for i in range(0, len(data), RECORD_LEN):
            f.write(base64.b64encode(data[i:i + RECORD_LEN]) + b"\n")
    del data
    records = plain + ".b64"
    one = message + ".b64"
    subprocess.run([cli, "encrypt", *key, "--lines", "--in", "base64", "--out", "base64",
                    "-o", records, plain], check=True)
    subprocess.run([cli, "encrypt", *key, "--out", "base64", "-o", one, message], check=True)
    best = {}
    for name, run in [
        ("lines", [cli, "decrypt", *key, "--lines", "--in", "base64", "--out", "base64",
                   records]),
        ("one", [cli, "decrypt", *key, "--in", "base64", "--out", "raw", one]),
    ]:
        timed(run, core)  # the file into the page cache
        best[name] = min(timed(run, core)[0] for _ in range(runs))
    return {
        "name": f"cli decrypt --lines, {count} records of {RECORD_LEN} B / one message",
        "value": round(best["lines"] / best["one"], 3), "goal": GOAL_LINES, "cmp": "<=",
        "unit": "x",
        "note": f"{best['lines']:.3f} s against {best['one']:.3f} s (--in base64), least of "
                f"{runs}, core {core}"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cli", help="the cryptor command (a Release build)")
    parser.add_argument("--out", help="folder for goals-cli.json")
    parser.add_argument("--mib", type=int, default=128, help="message size in MiB")
    parser.add_argument("--runs", type=int, default=5, help="runs per encoding; the least counts")
    parser.add_argument("--records", type=int, default=1000000,
                        help="records for the --lines row")
    parser.add_argument("--cpu", type=int, help="the core to pin to (default: the idlest)")
    args = parser.parse_args()
    size = args.mib << 20
    core = idlest_core() if args.cpu is None else args.cpu
    work = tempfile.mkdtemp(prefix="cryptor_cli_speed.")
    try:
        message = os.path.join(work, "message")
        with open(message, "wb") as f:
            for _ in range(args.mib):
                f.write(os.urandom(1 << 20))
        key = ["--key", "a key of more than sixteen bytes"]
        best = {}
        peak = {}
        for enc in ENCODINGS:
            path = os.path.join(work, "cipher." + enc)
            if enc == "base64-76":
                # coreutils wraps the raw ciphertext: the command never writes this form.
                with open(path, "wb") as f:
                    subprocess.run(["base64", os.path.join(work, "cipher.raw")], stdout=f,
                                   check=True)
            else:
                subprocess.run([args.cli, "encrypt", *key, "--out", enc, "-o", path, message],
                               check=True)
            run = [args.cli, "decrypt", *key, "--in", enc.split("-")[0], "--out", "raw", path]
            timed(run, core)  # the file into the page cache
            results = [timed(run, core) for _ in range(args.runs)]
            best[enc] = min(r[0] for r in results)
            peak[enc] = max(r[1] for r in results)
        lines = lines_row(args.cli, work, core, args.records, args.runs)
    finally:
        shutil.rmtree(work)

    rows = []
    for enc in ENCODINGS[1:]:
        label = "base64 wrapped at 76" if enc == "base64-76" else enc
        rows.append({
            "name": f"cli decrypt --in {label} / --in raw, {args.mib} MiB",
            "value": round(best[enc] / best["raw"], 3), "goal": GOAL_TIME, "cmp": "<=",
            "unit": "x",
            "note": f"{best[enc]:.3f} s against {best['raw']:.3f} s, least of {args.runs}, "
                    f"core {core}"})
    for enc in ENCODINGS:
        rows.append({
            "name": f"cli decrypt --in {enc.replace('-76', ' wrapped at 76')} peak RSS / message, {args.mib} MiB",
            "value": round(peak[enc] / size, 3), "goal": GOAL_MEMORY, "cmp": "<=", "unit": "x",
            "note": f"{peak[enc] / (1 << 20):.1f} MiB"})
    rows.append(lines)
    for r in rows:
        print(f"{r['name']:50} {r['value']:6.3f}{r['unit']} (goal {r['cmp']} {r['goal']}) "
              f"{r['note']}")
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        with open(os.path.join(args.out, "goals-cli.json"), "w") as f:
            json.dump(rows, f, indent=1)
            f.write("\n")
    missed = [r for r in rows if not r["value"] <= r["goal"]]
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
