#!/usr/bin/env python3
"""Runs the x86-64 benchmarks of `make bench` and keeps their JSON.

  run_host.py --out DIR [--cpu N|auto] [--repetitions R] [--min-time S] [--java BUILD] NAME=BUILD ...

For each NAME=BUILD (a Release build folder, one per compiler) every benchmark binary runs pinned to
one core with taskset, R repetitions randomly interleaved, into DIR/NAME-<binary>.json. The digest
binary runs twice: with OpenSSL's default code, and with OPENSSL_ia32cap masking SHA-NI and the
vector units (its integer code), each beside the library's own digests in the same process. Each
repetition also reports the core clock measured right after it by two chains (clock_hz, and the
check clock_check_hz). DIR/host.json records the machine. With --java, the JVM benchmark target of
that build runs too (skipped when the build has none), its table kept in DIR/java.json.
"""
import argparse, json, os, platform, re, subprocess, sys, time

from buildinfo import compiler, first_line

# OPENSSL_ia32cap: "~A:~B" clears bits of the two 64-bit capability words. A: SSSE3 (bit 41), XOP
# (43), AVX (60), so no SSSE3/AVX/XOP paths; B: AVX2 (bit 5), AVX-512F (16), SHA-NI (29). What is
# left is OpenSSL's integer code (BMI stays: it is integer). report.py checks the masked rows are
# slower than the default ones.
INTEGER_MASK = "~0x10000A0000000000:~0x20010020"
# The default run sets a mask of the same length that clears nothing: the environment and the
# command line sit on the stack, and SHA-1 and SHA-256 were measured to move up to 1.8 times with
# the stack's address, so both digest processes get the same layout (same-length file names too).
DEFAULT_MASK = "~0x0000000000000000:~0x00000000"
assert len(DEFAULT_MASK) == len(INTEGER_MASK)

# (file tag, binary in the build folder, extra environment)
RUNS = [
    ("cryptor", "bench/cryptor_bench", {}),
    ("tea", "bench/cryptor_tea_bench", {}),
    ("digest-def", "bench/cryptor_digest_bench", {"OPENSSL_ia32cap": DEFAULT_MASK}),
    ("digest-int", "bench/cryptor_digest_bench", {"OPENSSL_ia32cap": INTEGER_MASK}),
]


def cpu_times():
    times = {}
    with open("/proc/stat") as f:
        for line in f:
            m = re.match(r"cpu(\d+)\s+(.*)", line)
            if m:
                v = [int(x) for x in m.group(2).split()]
                times[int(m.group(1))] = (v[3] + v[4], sum(v))  # idle + iowait, total
    return times


def idlest_cpu():
    """The core with the most idle time over three seconds (core 0 last: interrupts land there)."""
    a = cpu_times(); time.sleep(3); b = cpu_times()
    allowed = os.sched_getaffinity(0)
    def idle(c):
        total = b[c][1] - a[c][1]
        return (b[c][0] - a[c][0]) / total if total else 0.0
    cpus = sorted((c for c in b if c in a and c in allowed), key=lambda c: (-idle(c), c == 0, c))
    return cpus[0], idle(cpus[0])


JAVA_TARGET = "cryptor_java_bench"
JAVA_FLOOR = re.compile(r"(floor|empty)\D*?(\d+(\.\d+)?)", re.I)
# The benchmark's own empty natives: "16,key-floor,key,NS,," and "1,pin-floor,null,NS,,".
JAVA_NAMED_FLOOR = re.compile(r"\d+,(key-floor|pin-floor),(?:key|null),(\d+(?:\.\d+)?)")


def java_row(line):
    """size, direction, key|null, native ns, Java ns (a ratio and the published loop's ns in the
    same process may follow), however separated."""
    t = [x for x in re.split(r"[\s,|;]+", line.strip()) if x]
    try:
        if len(t) >= 5 and t[1] in ("encrypt", "decrypt") and t[2] in ("key", "null"):
            return {"size": int(t[0]), "direction": t[1], "key": t[2],
                    "native_ns": float(t[3]), "java_ns": float(t[4]),
                    "loop_ns": float(t[6]) if len(t) > 6 else None}
    except ValueError:
        pass
    return None


def run_java(build, cpu, out):
    """Builds the JVM benchmark of BUILD (bench/java, target cryptor_java_bench), runs it pinned
    to CPU and keeps its table as JSON: rows of size, direction, key|null, native and Java ns per
    call, the JNI floor (the row whose direction is floor), and the benchmark's own empty natives
    with the key array (key-floor) and without (pin-floor)."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "java",
                          "run_bench.sh")
    targets = subprocess.run(["cmake", "--build", build, "--target", "help"], capture_output=True,
                             text=True).stdout
    if not os.path.exists(script) or JAVA_TARGET not in targets:
        print(f"run_host: no {JAVA_TARGET} in {build}: JVM benchmark skipped")
        return
    subprocess.run(["cmake", "--build", build, "-j", "4", "--target", "cryptor", JAVA_TARGET],
                   check=True, stdout=subprocess.DEVNULL)
    started = time.time()
    text = subprocess.run(["taskset", "-c", str(cpu), script, build], capture_output=True,
                          text=True, check=True).stdout
    with open(os.path.join(out, "java.log"), "w") as f:
        f.write(text)
    rows, floor, floors = [], None, {}
    for line in text.splitlines():
        row = java_row(line)
        named = JAVA_NAMED_FLOOR.match(line.strip())
        if row:
            rows.append(row)
        elif named:
            floors[named.group(1)] = float(named.group(2))
        elif JAVA_FLOOR.search(line) and floor is None:
            floor = float(JAVA_FLOOR.search(line).group(2))
    with open(os.path.join(out, "java.json"), "w") as f:
        json.dump({"rows": rows, "floor_ns": floor, "key_floor_ns": floors.get("key-floor"),
                   "pin_floor_ns": floors.get("pin-floor"), "build": build}, f, indent=1)
    print(f"run_host: JVM benchmark: {len(rows)} rows in {time.time() - started:.0f} s")


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--out", required=True)
    ap.add_argument("--cpu", default="auto")
    # Repetitions run in spells of up to 1.36 times their time on this shared machine (SHA-1 and
    # SHA-256 at 64 KiB, the library's and OpenSSL's alike, the core clock unchanged), and in one
    # run of make bench all seven of one benchmark fell in them. Fifteen of half the time take as
    # long and leave each benchmark likelier to have one outside them.
    ap.add_argument("--repetitions", type=int, default=15)
    ap.add_argument("--min-time", default="0.02")
    ap.add_argument("--java", help="build folder whose JVM benchmark target to run")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    if a.cpu == "auto":
        cpu, idle = idlest_cpu()
        print(f"run_host: pinned to core {cpu} ({idle:.0%} idle over the last three seconds)")
    else:
        cpu, idle = int(a.cpu), None
    meta = {"cpu": cpu, "cpu_idle": idle, "load_before": os.getloadavg(),
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "model": platform.processor(), "integer_mask": INTEGER_MASK,
            "repetitions": a.repetitions, "min_time": a.min_time, "compilers": {},
            "openssl": first_line(["openssl", "version"]),
            "zlib": first_line(["dpkg-query", "-W", "-f", "${Version}\n", "zlib1g"])}
    with open("/proc/cpuinfo") as f:
        m = re.search(r"model name\s*:\s*(.*)", f.read())
        if m:
            meta["model"] = m.group(1).strip()
    for named in a.builds:
        name, build = named.split("=", 1)
        meta["compilers"][name] = compiler(build)
        for tag, binary, env in RUNS:
            out = os.path.join(a.out, f"{name}-{tag}.json")
            cmd = ["taskset", "-c", str(cpu), os.path.join(build, binary),
                   f"--benchmark_repetitions={a.repetitions}",
                   "--benchmark_enable_random_interleaving=true",
                   f"--benchmark_min_time={a.min_time}",
                   f"--benchmark_out={out}", "--benchmark_out_format=json"]
            started = time.time()
            with open(os.path.join(a.out, f"{name}-{tag}.log"), "w") as log:
                subprocess.run(cmd, env={**os.environ, **env}, stdout=log, stderr=subprocess.STDOUT,
                               check=True)
            print(f"run_host: {name} {tag}: {time.time() - started:.0f} s -> {out}")
    if a.java:
        run_java(a.java, cpu, a.out)
    meta["load_after"] = os.getloadavg()
    with open(os.path.join(a.out, "host.json"), "w") as f:
        json.dump(meta, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
