#!/usr/bin/env python3
"""Writes docs/benchmarks.md and docs/throughput.png from the JSON of one `make bench` run, judges
every goal, and exits 0 exactly when each goal has its figure and meets it.

  report.py RESULTS DOCS [--expect NAME ...]

RESULTS holds what run_host.py (host.json, NAME-TAG.json from Google Benchmark), arm_count.py
(arm.json, arm64.json) and the JVM benchmark (java.json) wrote; a missing part is named in the
report and its goals are not judged, which fails the run. Every figure is the best of the
repetitions (the least disturbed run); cycles per byte use the highest core clock the process
measured (see Run), only when the second chain agrees with it; every ratio compares two rows of one
process and needs no clock. Nothing in the outputs is edited by hand.

Goals of other benchmarks (the bindings, the command): each file RESULTS/goals-NAME.json holds a
JSON list of rows, one object per goal:

  {"name": "Python decrypt, 1 MiB", "value": 1.02, "goal": 1.10, "cmp": "<=", "unit": "x",
   "note": "the binding over the C call, one process"}

name (str) names the row, value (number) is the figure measured, goal (number) its bound, cmp
("<=" or ">=") says which side of the bound meets it, unit (str) follows both numbers, note (str)
says what was measured against what. The report shows every row beside its goal under "Bindings
and the command" and in the goals table, and judges it. A benchmark writes its file from its own
make target, bench-NAME, which the Makefile adds to BENCH_GOALS; make bench passes --expect NAME
for each, so a file that was not written fails the run. A malformed file fails it too.
"""
import json, os, re, sys

COMPILERS = ("gcc", "clang")
KIB, MIB = 1024, 1024 * 1024
SIZES = (16, KIB, 64 * KIB, MIB)
JAVA_TARGET = "cryptor_java_bench"

# A peer: (label, benchmark name, file tag). A section: title, file tag of the library's rows,
# rows (label, benchmark name), peers, the index of the peer the ratio is taken against (None: no
# ratio), sizes, and goal(size, offset) -> (kind, value) or None, kind "cpb" (at most value c/B)
# or "ratio" (at most value times the peer).
OPENSSL = ("OpenSSL", "BM_OpenSsl{peer}/{size}/{offset}", "digest-def")
OPENSSL_INT = ("OpenSSL integer", "BM_OpenSsl{peer}/{size}/{offset}", "digest-int")


def at(sizes, kind, value):
    return lambda size, offset: (kind, value) if size in sizes else None


SECTIONS = [
    dict(short="XXTEA", title="XXTEA frame (cryptor_encrypt / cryptor_decrypt, 16-byte key)", tag="cryptor",
         rows=[("encrypt", "BM_CryptorEncrypt/{size}/{offset}/16", "BM_XxteaPublishedEncrypt"),
               ("decrypt", "BM_CryptorDecrypt/{size}/{offset}/16", "BM_XxteaPublishedDecrypt")],
         peers=[("published XXTEA loop", "{peer}/{size}/0", "cryptor")], ratio=0,
         sizes=SIZES, goal=at((KIB, 64 * KIB, MIB), "cpb", 8.25)),
    dict(short="TEA block", title="TEA block (tea_encrypt_block / tea_decrypt_block over a buffer)", tag="tea",
         rows=[("encrypt", "BM_TeaBlocks<tea_encrypt_block>/{size}/{offset}",
                "BM_TeaPublishedEncrypt"),
               ("decrypt", "BM_TeaBlocks<tea_decrypt_block>/{size}/{offset}",
                "BM_TeaPublishedDecrypt")],
         peers=[("published TEA, 16 cycles", "{peer}/{size}/0", "tea")], ratio=0,
         sizes=SIZES, goal=at((64 * KIB,), "cpb", 21.0)),
    dict(short="TEA framed", title="TEA framed (tea_framed_encrypt / tea_framed_decrypt)", tag="tea",
         rows=[("encrypt", "BM_TeaFramedEncrypt/{size}/{offset}", "BM_TeaPublishedChainedEncrypt"),
               ("decrypt", "BM_TeaFramedDecrypt/{size}/{offset}", "BM_TeaPublishedChainedDecrypt")],
         peers=[("published TEA, 16 cycles, chained", "{peer}/{size}/0", "tea")], ratio=0,
         sizes=SIZES, goal=at((MIB,), "cpb", 22.5)),
    dict(short="MD5", title="MD5", tag="digest-def",
         rows=[("digest", "BM_Md5/{size}/{offset}", "Md5")],
         peers=[OPENSSL], ratio=0, sizes=SIZES[:3], goal=at((64 * KIB,), "ratio", 1.10)),
    dict(short="SHA-1", title="SHA-1", tag="digest-def",
         rows=[("digest", "BM_Sha1Digest/{size}/{offset}", "Sha1")],
         peers=[OPENSSL, OPENSSL_INT], ratio=1, sizes=SIZES[:3],
         goal=at((64 * KIB,), "ratio", 1.5)),
    dict(short="SHA-256", title="SHA-256", tag="digest-def",
         rows=[("digest", "BM_Sha256/{size}/{offset}", "Sha256")],
         peers=[OPENSSL, OPENSSL_INT], ratio=1, sizes=SIZES[:3],
         goal=at((64 * KIB,), "ratio", 1.25)),
    dict(short="HMAC", title="HMAC (32-byte key)", tag="digest-def",
         rows=[(label, "BM_Hmac%s/{size}/{offset}" % h, "Hmac" + h)
               for label, h in (("HMAC-MD5", "Md5"), ("HMAC-SHA-1", "Sha1"),
                                ("HMAC-SHA-256", "Sha256"))],
         peers=[OPENSSL, OPENSSL_INT], ratio=1, sizes=SIZES[:3], goal=lambda size, offset: None),
    # CRC-32 folds with carry-less multiplies where the CPU has them, so it is held to ISA-L's.
    dict(short="CRC-32", title="CRC-32", tag="digest-def",
         rows=[("crc32", "BM_Crc32/{size}/{offset}", "")],
         peers=[("zlib crc32", "BM_ZlibCrc32/{size}/{offset}", "digest-def"),
                ("libdeflate", "BM_LibdeflateCrc32/{size}/{offset}", "digest-def"),
                ("ISA-L crc32_gzip_refl", "BM_IsalCrc32/{size}/{offset}", "digest-def")], ratio=2,
         sizes=SIZES[:3], goal=at((64 * KIB,), "ratio", 1.10), digits=3),
]

# ARM rows: label, the library's primitive, the peer's (None, one, or a tuple of them; the
# published loops are counted per compiler, the libraries once), goal in instructions per byte,
# and the qemu CPU model the row runs under (what the code finds at run time: cortex-a15 is an
# ARMv7 CPU, qemu's default CPU has the ARMv8 extensions; arm_count.py counts each primitive under
# each model its rows name).
ARMV7, ARMV8 = "cortex-a15", "default"
ARM_ROWS = [
    ("XXTEA encrypt", "xxtea-encrypt", "published-xxtea-encrypt", 22, ARMV7),
    ("XXTEA decrypt", "xxtea-decrypt", "published-xxtea-decrypt", 22, ARMV7),
    ("SHA-1", "sha1", "openssl-sha1", 22, ARMV7),
    ("SHA-256", "sha256", "openssl-sha256", 34, ARMV7),
    ("MD5", "md5", "openssl-md5", 11.5, ARMV7),
    ("TEA framed encrypt", "tea-framed-encrypt", None, 32, ARMV7),
    ("TEA framed decrypt", "tea-framed-decrypt", None, 32, ARMV7),
    ("CRC-32", "crc32", "zlib-crc32", 7.2, ARMV7),
    # On an ARMv8 CPU the peers take their ARMv8 code too: Debian's armhf OpenSSL and libdeflate,
    # through bench/openssl_driver.c and bench/peer_driver.c.
    # SHA-1 is held at its count: in AArch32 the intrinsics keep it above OpenSSL's assembly.
    ("SHA-1 (ARMv8 SHA1)", "sha1", "openssl-sha1", 2.47, ARMV8),
    ("SHA-256 (ARMv8 SHA256)", "sha256", "openssl-sha256", 2.10, ARMV8),
    ("CRC-32 (ARMv8 CRC32)", "crc32", "libdeflate-crc32", 0.83, ARMV8),
]
# AArch64 (arm_count.py --arch arm64), the peers Debian's arm64 binaries.
ARM64_ROWS = [
    ("XXTEA encrypt", "xxtea-encrypt", "published-xxtea-encrypt", 19.5, ARMV8),
    ("XXTEA decrypt", "xxtea-decrypt", "published-xxtea-decrypt", 19.5, ARMV8),
    ("SHA-1 (ARMv8 SHA1)", "sha1", "openssl-sha1", 1.75, ARMV8),
    ("SHA-256 (ARMv8 SHA256)", "sha256", "openssl-sha256", 1.97, ARMV8),
    ("CRC-32 (ARMv8 CRC32)", "crc32", ("zlib-crc32", "libdeflate-crc32"), 0.32, ARMV8),
]
# The NEON lane rows (cryptor/xxtea_lanes_neon.cc), per count file: label, the lanes' primitive,
# the one-message loop's over the same messages (1 KiB each, each under a key of its own: see
# bench/insn_driver.cc), the qemu CPU model, and the goal: ("insn", N), at most N instructions per
# byte, or ("ratio", R), at most R times the loop's count.
LANE_ROWS = {
    "arm": [("XXTEA encrypt, NEON lanes", "xxtea-lanes-encrypt", "xxtea-loop-encrypt", ARMV7,
             ("ratio", 0.5)),
            ("XXTEA decrypt, NEON lanes", "xxtea-lanes-decrypt", "xxtea-loop-decrypt", ARMV7,
             ("ratio", 0.5))],
    "arm64": [("XXTEA encrypt, NEON lanes", "xxtea-lanes-encrypt", "xxtea-loop-encrypt", ARMV8,
               ("insn", 8)),
              ("XXTEA decrypt, NEON lanes", "xxtea-lanes-decrypt", "xxtea-loop-decrypt", ARMV8,
               ("insn", 8))],
}
# The first line of the block in docs/benchmarks.md that bench/speed_gate.py reads its ceilings
# from: each primitive's figure per compiler (named NAME=VERSION), to more digits than the table.
# Compilers are named by family and major version (gcc12, clang14, clang19), so that each build
# is held to its own compiler's figures.
GATE_HEAD = "# speed gate: instructions per byte; primitive, qemu CPU, then per compiler:"
ARM_PEER_NAMES = {"published-xxtea-encrypt": "published XXTEA loop",
                  "published-xxtea-decrypt": "published XXTEA loop",
                  "openssl-sha1": "OpenSSL", "openssl-sha256": "OpenSSL", "openssl-md5": "OpenSSL",
                  "zlib-crc32": "zlib", "libdeflate-crc32": "libdeflate"}


def row_peers(row):
    """The peers of an ARM row, as a tuple."""
    return () if row[2] is None else row[2] if isinstance(row[2], tuple) else (row[2],)


def gate_name(version):
    """gcc12, clang14, clang19: a compiler's family and major version from its --version line."""
    m = re.search(r"(\d+)\.\d+\.\d+", version)
    return ("clang" if "clang" in version else "gcc") + (m.group(1) if m else "")


# The clock and its check (bench/bench_clock.cc) may differ by this much before the report
# refuses to turn throughput into cycles per byte.
CLOCK_TOLERANCE = 0.03


class Run:
    """One process: per benchmark the best throughput, and its cycles per byte with the highest
    clock measured in the process (the clock_hz counters, else BM_CoreClock). A chain that
    measures the clock can be slowed (by a busy sibling thread, an interrupt) but never run faster
    than the core, so a low reading is a disturbed one: converting each repetition with its own
    reading and keeping the least put figures under the cipher's own bound. Each repetition reads
    both chains, and one whose two readings disagree by more than CLOCK_TOLERANCE was disturbed
    and is left out: one reading in the 1,440 of a process once came out 5% above every other, the
    check of its repetition at the clock of the rest. The highest reading of the second chain
    (clock_check_hz, else BM_CoreClockCheck) over the repetitions kept must agree with the highest
    clock within CLOCK_TOLERANCE; when it does not, or no repetition is kept, the process gives no
    cycles per byte."""

    def __init__(self, path):
        with open(path) as f:
            data = json.load(f)
        reps = [b for b in data["benchmarks"]
                if b.get("run_type") == "iteration" and not b.get("error_occurred")]
        self.best = {}
        self.label = ""
        for b in reps:
            rate = b.get("bytes_per_second") or b.get("items_per_second") or 0.0
            self.best[b["run_name"]] = max(self.best.get(b["run_name"], 0.0), rate)
            if b["run_name"] == "BM_CoreClock":
                self.label = b.get("label", "")
        byte_reps = [b for b in reps if b.get("bytes_per_second")]
        pairs = [(b.get("clock_hz") or self.best.get("BM_CoreClock"),
                  b.get("clock_check_hz") or self.best.get("BM_CoreClockCheck")) for b in byte_reps]
        kept = [(c, k) for c, k in pairs if c and k and abs(k / c - 1) <= CLOCK_TOLERANCE]
        self.clocks = [c for c, _ in kept]
        checks = [k for _, k in kept]
        self.clock = max(self.clocks, default=None)
        self.check = max(checks, default=None)
        self.refused = False  # set by refuse_clocks when some process's chains disagree
        self.byte_names = {b["run_name"] for b in byte_reps}

    def disagreement(self):
        """How far the check reads from the clock (check / clock - 1), or None without both."""
        return self.check / self.clock - 1 if self.clock and self.check else None

    def clock_ok(self):
        d = self.disagreement()
        return d is not None and abs(d) <= CLOCK_TOLERANCE

    def cpb(self, name):
        if self.refused or name not in self.byte_names or not self.best.get(name):
            return None
        return self.clock / self.best[name]

    def seconds_per_byte(self, name):
        """Time per byte, for ratios of two rows of this process: no clock needed."""
        rate = self.best.get(name)
        return 1 / rate if rate else None


def refuse_clocks(runs):
    """Lines for the report on the two chains of every process; when any process has no check
    or its chains disagree, every process refuses cycles per byte (the chains are the same code
    in every binary, so one that misreads makes every clock of the run suspect)."""
    lines = ["| process | clock chain GHz | check chain GHz | check / clock | agree |",
             "|---|---|---|---|---|"]
    bad = []
    for (c, tag), run in sorted(runs.items()):
        d = run.disagreement()
        ok = run.clock_ok()
        lines.append(f"| {c} {tag} | {num(run.clock and run.clock / 1e9, 3)} | "
                     f"{num(run.check and run.check / 1e9, 3)} | "
                     f"{'-' if d is None else f'{d:+.1%}'} | {'yes' if ok else '**no**'} |")
        if not ok:
            bad.append(f"{c} {tag}")
    for run in runs.values():
        run.refused = bool(bad)
    return bad, "\n".join(lines)


def cpb(runs, compiler, tag, name):
    run = runs.get((compiler, tag))
    return run.cpb(name) if run else None


def ratio(runs, compiler, tag, name, peer_name):
    """The library's time over the peer's, both rows of one process."""
    run = runs.get((compiler, tag))
    if not run:
        return None
    mine, base = run.seconds_per_byte(name), run.seconds_per_byte(peer_name)
    return mine / base if mine and base else None


def load(results):
    runs = {}
    for c in COMPILERS:
        for tag in ("cryptor", "tea", "digest-def", "digest-int"):
            path = os.path.join(results, f"{c}-{tag}.json")
            if os.path.exists(path):
                runs[(c, tag)] = Run(path)
    return runs


def size_label(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // KIB} KiB" if size >= KIB else f"{size} B"


def num(x, digits=2):
    """x to digits decimals, or to four significant digits when digits is None."""
    return "-" if x is None else f"{x:.4g}" if digits is None else f"{x:.{digits}f}"


def pair(values, digits=2):
    return " / ".join(num(v, digits) for v in values)


def meets(v, limit, sense="<="):
    return v <= limit if sense == "<=" else v >= limit


def met(values, limit, sense="<="):
    present = [v for v in values if v is not None]
    if not present:
        return "**no figure**"
    return "yes" if all(meets(v, limit, sense) for v in present) else "**no**"


def span(sizes):
    sizes = [s for s in sizes if s is not None]
    if not sizes:
        return "-"
    return size_label(min(sizes)) + ("" if len(set(sizes)) == 1 else "-" + size_label(max(sizes)))


class Goals:
    """The goal rows of every table, folded into one line per goal: the worst row per compiler.
    A goal is met when every row noted for it has a figure and every figure meets it; a row with
    no figure at all (its clock refused, its peer not run) leaves the goal unjudged."""

    def __init__(self):
        self.rows = {}
        self.unmet, self.unjudged = [], []  # filled by table()

    def note(self, name, goal, sense, values, size, digits=2, limit=None):
        """One row of goal (its text; limit, else the first number of the text) for name, with
        values per compiler (None where a compiler has no figure) at size (None: no size)."""
        if limit is None:
            limit = float(re.search(r"[\d.]+", goal).group(0))
        entry = self.rows.setdefault((name, goal, sense, digits),
                                     dict(worst=[None] * len(values), sizes=[], bare=[],
                                          limit=limit))
        for i, v in enumerate(values):
            if v is not None:
                old = entry["worst"][i]
                worse = old is None or (v > old if sense == "<=" else v < old)
                entry["worst"][i] = v if worse else old
        entry["sizes"].append(size)
        if all(v is None for v in values):
            entry["bare"].append(size)

    def table(self):
        lines = ["| goal | sizes | worst row per compiler | met |", "|---|---|---|---|"]
        self.unmet, self.unjudged = [], []
        for (name, goal, sense, digits), e in self.rows.items():
            where = span(e["sizes"])
            ok = met(e["worst"], e["limit"], sense)
            if e["bare"] and ok != "**no**":
                ok = "**no figure**" + ("" if len(e["bare"]) == len(e["sizes"]) else
                                        " at " + ", ".join(size_label(s) for s in e["bare"]))
            lines.append(f"| {name} {goal} | {where} | {pair(e['worst'], digits)} | {ok} |")
            text = f"{name} {goal} ({where}: {pair(e['worst'], digits)})"
            if ok == "**no**":
                self.unmet.append(text)
            elif ok != "yes":
                self.unjudged.append(text)
        return "\n".join(lines)


GOALS = Goals()


def section_table(s, runs):
    peers = s["peers"]
    d = s.get("digits", 2)  # c/B figures; the ratios keep 2
    head = ["", "size", "offset", "libcryptor c/B (gcc / clang)"]
    head += [f"{p[0]} c/B" for p in peers]
    # The ratio's own row of the library, when its peer ran in another process than the first
    # column's.
    other = s["ratio"] is not None and peers[s["ratio"]][2] != s["tag"]
    if other:
        head.append(f"libcryptor c/B, {peers[s['ratio']][0]} run")
    if s["ratio"] is not None:
        head.append(f"ratio to {peers[s['ratio']][0]}")
    head += ["goal", "met"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for label, ours, peer in s["rows"]:
        for size in s["sizes"]:
            for offset in (0, 1):
                fmt = dict(size=size, offset=offset, peer=peer)
                name = ours.format(**fmt)
                own = [cpb(runs, c, s["tag"], name) for c in COMPILERS]
                cells = [label, size_label(size), str(offset), pair(own, d)]
                peer_cpb = [[cpb(runs, c, ptag, pname.format(**fmt)) for c in COMPILERS]
                            for _, pname, ptag in peers]
                cells += [pair(p, d) for p in peer_cpb]
                ratios = [None, None]
                if s["ratio"] is not None:
                    _, pname, ptag = peers[s["ratio"]]
                    mine = [cpb(runs, c, ptag, name) for c in COMPILERS]
                    # Both rows from the process that ran the peer.
                    ratios = [ratio(runs, c, ptag, name, pname.format(**fmt)) for c in COMPILERS]
                    if other:
                        cells.append(pair(mine, d))
                    cells.append(pair(ratios))
                goal = s["goal"](size, offset)
                if goal is None:
                    cells += ["", ""]
                elif goal[0] == "cpb":
                    cells += [f"<= {goal[1]} c/B", met(own, goal[1])]
                    GOALS.note(f"{s['short']} {label}", f"<= {goal[1]} c/B", "<=", own, size)
                else:
                    cells += [f"<= {goal[1]}x", met(ratios, goal[1])]
                    GOALS.note(f"{s['short']} {label}",
                               f"<= {goal[1]}x {peers[s['ratio']][0]}", "<=", ratios, size)
                lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def arm_peer_name(peer, cpu, prefix):
    """Which build of a library peer a row counts: armel (OpenSSL's integer code), armhf (its
    ARMv8 code) or arm64."""
    build = "arm64" if prefix != "ARM" else "armel" if cpu == ARMV7 else "armhf"
    code = " (ARMv4 integer)" if build == "armel" and peer.startswith("openssl") else ""
    return f"{build} {ARM_PEER_NAMES[peer]}{code}"


def arm_table(arm, rows, prefix, names):
    """The rows (ARM_ROWS or ARM64_ROWS) of one count file, the library's cells per compiler of
    names, the libraries' counts those of the file's first build."""
    per = arm["insn_per_byte"]
    first = next(iter(per))
    lines = [f"| primitive | qemu CPU | libcryptor insn/B ({' / '.join(names)}) | peer | peer insn/B "
             "| goal | met |", "|---|---|---|---|---|---|---|"]
    for label, ours, peer, goal, cpu in rows:
        digits = 2 if goal < 3 else 1  # the rows on the CPU's instructions: one or two insn/B
        own = [per.get(c, {}).get(f"{ours}@{cpu}") for c in names]
        peers = row_peers((label, ours, peer))
        if not peers:
            pcells = ["-", "-"]
        elif peers[0].startswith("published"):
            pcells = [ARM_PEER_NAMES[peers[0]],
                      pair([per.get(c, {}).get(f"{peers[0]}@{cpu}") for c in names], digits)]
        else:
            pcells = [", ".join(arm_peer_name(p, cpu, prefix) for p in peers),
                      ", ".join(num(per.get(first, {}).get(f"{p}@{cpu}"), digits) for p in peers)]
        limit = f"<= {goal:.{digits}f}" if digits == 2 else f"<= {goal:g}"
        GOALS.note(f"{prefix} {label}, insn/B", limit, "<=", own, 64 * KIB, digits)
        lines.append(f"| {label} | {cpu} | {pair(own, digits)} | {pcells[0]} | {pcells[1]} | "
                     f"{limit} | {met(own, goal)} |")
    return "\n".join(lines)


LANES_TEXT = ("XXTEA across NEON lanes: 64 and 128 messages of 1 KiB, each under a key of its "
              "own, through the lane kernels at the most lanes a call takes (16 on AArch64, 8 on "
              "32-bit ARM), their words already interleaved, so the transposition is not counted; "
              "beside them the one-message cipher over the same messages, one call a message.")


def lanes_table(counts, rows, prefix, names):
    """The NEON lane rows of one count file (LANE_ROWS), each compiler's lanes beside its own
    one-message loop over the same messages."""
    per = counts["insn_per_byte"]
    lines = [f"| primitive | qemu CPU | lanes insn/B ({' / '.join(names)}) | one-message loop insn/B "
             "| lanes / loop | goal | met |", "|---|---|---|---|---|---|---|"]
    for label, lanes, loop, cpu, (kind, goal) in rows:
        own = [per.get(c, {}).get(f"{lanes}@{cpu}") for c in names]
        base = [per.get(c, {}).get(f"{loop}@{cpu}") for c in names]
        ratios = [None if o is None or b is None or b == 0 else o / b for o, b in zip(own, base)]
        judged = ratios if kind == "ratio" else own
        limit = f"<= {goal:g}x the loop" if kind == "ratio" else f"<= {goal:g} insn/B"
        GOALS.note(f"{prefix} {label}, 1 KiB messages", limit, "<=", judged, KIB, 2, goal)
        lines.append(f"| {label} | {cpu} | {pair(own)} | {pair(base)} | {pair(ratios)} | {limit} | "
                     f"{met(judged, goal)} |")
    return "\n".join(lines)


def gate_block(arm):
    """The figures bench/speed_gate.py holds the 32-bit ARM builds to: every row of arm.json per
    compiler, to more digits than the tables."""
    per = arm["insn_per_byte"]
    names = [n for n in per if n in arm["meta"]["compilers"]]
    columns = []
    for n in names:
        version = arm["meta"]["compilers"][n]["version"]
        full = re.findall(r"\d+\.\d+\.\d+", version)
        columns.append(f"{gate_name(version)}={(full or ['-'])[-1]}")
    gate = ["```text", " ".join([GATE_HEAD] + columns)]
    lanes = [(p, r[3]) for r in LANE_ROWS["arm"] for p in (r[1], r[2])]
    for primitive, cpu in dict.fromkeys([(r[1], r[4]) for r in ARM_ROWS] + lanes):
        gate.append(" ".join([primitive, cpu] + [num(per[n].get(f"{primitive}@{cpu}"), 3)
                                                 for n in names]))
    gate.append("```")
    return "\n".join(["The figures of the speed gate (`bench/speed_gate.py`, the ctest "
                      "`speed.insn_per_byte` of the 32-bit ARM builds), which fails a build that "
                      "takes more than 2% over one of its compiler's:", ""] + gate)


# SHA-1 and SHA-256 take the CPU's SHA instructions where it has them (chosen at run time), so
# on x86-64 they are held to OpenSSL's default code (SHA-NI) in the same process; on ARM the rows
# above hold them. Rows: label, the library's benchmark, OpenSSL's, goal (ratio).
SHA_ROWS = [
    ("SHA-1", "BM_Sha1Digest", "BM_OpenSslSha1", 1.05),
    ("SHA-256", "BM_Sha256", "BM_OpenSslSha256", 1.05),
]
# With clang 19 (the NDK's generation) beside gcc and clang 14: the 32-bit ARM rows of arm.json,
# with the goals that gcc 12 and clang 19 both meet, keyed primitive@cpu.
CLANG19_GOALS = {"xxtea-encrypt@cortex-a15": 19.5, "xxtea-decrypt@cortex-a15": 19.5,
                 "tea-framed-encrypt@cortex-a15": 32, "sha1@default": 2.47, "sha256@default": 2.10}


def arm_value(per, compiler, primitive, cpu="cortex-a15"):
    """A count of arm.json, keyed by primitive alone or by primitive@cpu."""
    row = per.get(compiler, {})
    return row.get(primitive, row.get(f"{primitive}@{cpu}"))


def sha_x86_table(runs):
    lines = ["| digest | size | offset | libcryptor c/B (gcc / clang) | OpenSSL default c/B | "
             "ratio to OpenSSL default | goal | met |", "|---|---|---|---|---|---|---|---|"]
    for label, ours, peer, goal in SHA_ROWS:
        for offset in (0, 1):
            name = f"{ours}/{64 * KIB}/{offset}"
            own = [cpb(runs, c, "digest-def", name) for c in COMPILERS]
            base = [cpb(runs, c, "digest-def", f"{peer}/{64 * KIB}/{offset}") for c in COMPILERS]
            ratios = [ratio(runs, c, "digest-def", name, f"{peer}/{64 * KIB}/{offset}")
                      for c in COMPILERS]
            GOALS.note(f"{label} x86-64", f"<= {goal}x OpenSSL default", "<=", ratios, 64 * KIB)
            lines.append(f"| {label} | 64 KiB | {offset} | {pair(own)} | {pair(base)} | "
                         f"{pair(ratios)} | <= {goal}x | {met(ratios, goal)} |")
    return "\n".join(lines)


def clang19_table(arm):
    per = arm["insn_per_byte"]
    names = [n for n in ("gcc", "clang", "clang19") if n in per]
    lines = [f"| primitive | insn/B ({' / '.join(names)}) | goal (gcc and clang 19) | met |",
             "|---|---|---|---|"]
    for row in ARM_ROWS:
        label, ours = row[0], row[1]
        cpu = row[4] if len(row) > 4 else "cortex-a15"
        own = [arm_value(per, n, ours, cpu) for n in names]
        goal = CLANG19_GOALS.get(f"{ours}@{cpu}")
        held = [v for n, v in zip(names, own) if n != "clang"]
        digits = 2 if cpu == ARMV8 else 1
        limit = "" if goal is None else f"<= {goal:.{digits}f}" if digits == 2 else f"<= {goal:g}"
        if goal is not None:
            GOALS.note(f"ARM {label} (gcc / clang 19), insn/B", limit, "<=", held, 64 * KIB, digits)
        lines.append(f"| {label} | {pair(own, digits)} | {limit} | "
                     f"{'' if goal is None else met(held, goal)} |")
    return "\n".join(lines)


def armv8_chart(arm, arm64, path):
    """Bars of the ARM counts of the primitives that have ARMv8 instructions: each 32-bit build on
    both CPU models and each AArch64 build, beside the peers' ARMv8 code."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    per32, per64 = arm["insn_per_byte"], (arm64 or {}).get("insn_per_byte", {})
    first32, first64 = next(iter(per32)), next(iter(per64), None)
    fig, axes = plt.subplots(1, 3, figsize=(16, 4.8), constrained_layout=True)
    for ax, (label, ours, peers) in zip(axes, (("SHA-1", "sha1", ("openssl-sha1",)),
                                               ("SHA-256", "sha256", ("openssl-sha256",)),
                                               ("CRC-32", "crc32", ("libdeflate-crc32",)))):
        bars = []
        for name, prims in per32.items():
            for cpu, what in ((ARMV8, "ARMv8"), (ARMV7, "ARMv7")):
                if f"{ours}@{cpu}" in prims:
                    bars.append((f"32-bit {name}\n{what}", prims[f"{ours}@{cpu}"], "C0"))
        bars += [(f"armhf {ARM_PEER_NAMES[p]}\nARMv8", per32[first32][f"{p}@{ARMV8}"], "C3")
                 for p in peers if f"{p}@{ARMV8}" in per32[first32]]
        for name, prims in per64.items():
            if f"{ours}@{ARMV8}" in prims:
                bars.append((f"AArch64 {name}", prims[f"{ours}@{ARMV8}"], "C0"))
        bars += [(f"arm64 {ARM_PEER_NAMES[p]}", per64[first64][f"{p}@{ARMV8}"], "C3")
                 for p in peers if first64 and f"{p}@{ARMV8}" in per64[first64]]
        ax.bar(range(len(bars)), [v for _, v, _ in bars], color=[c for _, _, c in bars])
        ax.set_xticks(range(len(bars)), [n for n, _, _ in bars], rotation=60, fontsize=7)
        ax.set_yscale("log")
        goal = next(r[3] for r in ARM_ROWS if r[1] == ours and r[4] == ARMV8)
        ax.axhline(goal, color="C2", ls=":", label=f"32-bit ARMv8 goal {goal}")
        ax.set_ylabel("guest instructions per byte, 64 KiB")
        ax.set_title(f"{label} on ARM (lower is better; red: peers)")
        ax.grid(True, axis="y", alpha=0.3)
        ax.legend(fontsize=7)
    fig.savefig(path, dpi=90)


# The JNI rows: each call at most JNI_GOAL times its JNI floor plus the published XXTEA loop over
# the same frame (timed in the JVM's process beside the row; else the gcc run's best); the null key at 16 bytes at most
# JNI_NULL_16_GOAL times. The floor of a null-key row is the empty native call of the library
# (floor_ns, makePassword on a one-byte key); a row with a key also pays for pinning and releasing
# the key array, which the bridge must do: its floor adds what the key adds to the benchmark's own
# empty native that makes encrypt's JNI calls on a one-byte array (key_floor_ns with the key,
# pin_floor_ns without). JNI against plain Java is reported, not judged.
JNI_GOAL, JNI_NULL_16_GOAL = 1.05, 1.10


def jni_goal(size, key):
    return JNI_NULL_16_GOAL if size == 16 and key == "null" else JNI_GOAL


def key_pin_ns(java):
    """What pinning and releasing the key array adds to the empty native, or None."""
    with_key, without = java.get("key_floor_ns"), java.get("pin_floor_ns")
    return with_key - without if with_key and without else None


def java_table(java, runs):
    """java.json: rows of size, direction, key (key|null), native and Java ns per call, the empty
    native call (floor_ns), and the benchmark's own empty native with and without the key array
    (key_floor_ns, pin_floor_ns). Each row is held to its goal over its floor plus the published
    loop's time for its size and direction, which needs no clock: the loop timed in the JVM's
    process beside the row (loop_ns), or else the gcc run's. A row whose floor is missing has no
    figure."""
    pin = key_pin_ns(java)
    lines = ["| size | direction | key | native ns/op | plain Java ns/op | Java / native "
             "| published loop ns | floor ns | floor + loop ns | native / (floor + loop) | goal "
             "| met |",
             "|" + "---|" * 12]
    run = runs.get(("gcc", "cryptor"))
    for r in java["rows"]:
        size, direction, key = r["size"], r["direction"], r["key"]
        floor = java.get("floor_ns")
        if key == "key":
            floor = floor + pin if floor and pin else None
        to_java = r["java_ns"] / r["native_ns"] if r["native_ns"] else None
        loop = r.get("loop_ns")
        if loop is None:  # a table without the loop timed beside it: the gcc run's
            per_byte = run.seconds_per_byte(
                f"BM_XxteaPublished{direction.capitalize()}/{size}/0") if run else None
            loop = per_byte * size * 1e9 if per_byte else None
        bound = floor + loop if floor and loop else None
        over = r["native_ns"] / bound if bound else None
        goal = jni_goal(size, key)
        GOALS.note(f"JNI {direction}" + (", null key" if goal != JNI_GOAL else ""),
                   f"<= {goal}x (floor + published loop)", "<=", [over], size)
        lines.append(f"| {size_label(size)} | {direction} | {key} | {r['native_ns']:.0f} | "
                     f"{r['java_ns']:.0f} | {num(to_java)} | {num(loop, 0)} | {num(floor, 0)} | "
                     f"{num(bound, 0)} | {num(over)} | <= {goal}x | {met([over], goal)} |")
    return "\n".join(lines)


GOAL_KEYS = {"name": str, "value": (int, float), "goal": (int, float), "cmp": str, "unit": str,
             "note": str}


def load_external(results, expect):
    """The rows of every RESULTS/goals-NAME.json (see the top of this file), with the file's NAME,
    and the problems: a file of --expect not written, a file or a row that is malformed."""
    rows, problems = [], []
    names = sorted(f[len("goals-"):-len(".json")] for f in os.listdir(results)
                   if f.startswith("goals-") and f.endswith(".json")) \
        if os.path.isdir(results) else []
    problems += [f"goals-{n}.json: not written (make bench-{n})" for n in expect if n not in names]
    for n in names:
        path = os.path.join(results, f"goals-{n}.json")
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            problems.append(f"goals-{n}.json: {e}")
            continue
        if not isinstance(data, list):
            problems.append(f"goals-{n}.json: not a JSON list")
            continue
        for i, row in enumerate(data):
            bad = [k for k, t in GOAL_KEYS.items() if not isinstance(row, dict) or
                   not isinstance(row.get(k), t) or isinstance(row.get(k), bool)]
            if not bad and row["cmp"] not in ("<=", ">="):
                bad = ["cmp"]
            if bad:
                problems.append(f"goals-{n}.json: row {i}: bad or missing {', '.join(bad)}")
            else:
                rows.append(dict(row, file=n))
    return rows, problems


def external_table(rows):
    lines = ["| goal | figure | bound | met | note | from |", "|---|---|---|---|---|---|"]
    for r in rows:
        unit = f" {r['unit']}" if r["unit"] else ""
        GOALS.note(r["name"], f"{r['cmp']} {num(r['goal'], None)}{unit}", r["cmp"], [r["value"]],
                   None, None, float(r["goal"]))
        lines.append(f"| {r['name']} | {num(r['value'], None)}{unit} | {r['cmp']} "
                     f"{num(r['goal'], None)}{unit} | {met([r['value']], r['goal'], r['cmp'])} | "
                     f"{r['note']} | goals-{r['file']}.json |")
    return "\n".join(lines)


def chart(runs, java, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    panels = [
        ("XXTEA encrypt (frame)", "cryptor", "BM_CryptorEncrypt/{}/0/16",
         [("published XXTEA loop", "cryptor", "BM_XxteaPublishedEncrypt/{}/0")], SIZES),
        ("XXTEA decrypt (frame)", "cryptor", "BM_CryptorDecrypt/{}/0/16",
         [("published XXTEA loop", "cryptor", "BM_XxteaPublishedDecrypt/{}/0")], SIZES),
        ("TEA framed encrypt", "tea", "BM_TeaFramedEncrypt/{}/0",
         [("published TEA, 16 cycles, chained", "tea", "BM_TeaPublishedChainedEncrypt/{}/0")],
         SIZES),
        ("MD5", "digest-def", "BM_Md5/{}/0", [("OpenSSL", "digest-def", "BM_OpenSslMd5/{}/0")],
         SIZES[:3]),
        ("SHA-1", "digest-def", "BM_Sha1Digest/{}/0",
         [("OpenSSL", "digest-def", "BM_OpenSslSha1/{}/0"),
          ("OpenSSL integer", "digest-int", "BM_OpenSslSha1/{}/0")], SIZES[:3]),
        ("SHA-256", "digest-def", "BM_Sha256/{}/0",
         [("OpenSSL", "digest-def", "BM_OpenSslSha256/{}/0"),
          ("OpenSSL integer", "digest-int", "BM_OpenSslSha256/{}/0")], SIZES[:3]),
        ("CRC-32", "digest-def", "BM_Crc32/{}/0", [("zlib", "digest-def", "BM_ZlibCrc32/{}/0"),
                                                    ("libdeflate", "digest-def", "BM_LibdeflateCrc32/{}/0"),
                                                    ("ISA-L", "digest-def", "BM_IsalCrc32/{}/0")],
         SIZES[:3]),
    ]
    fig, axes = plt.subplots(2, 4, figsize=(16, 7.5), constrained_layout=True)
    for ax, (title, tag, ours, peers, sizes) in zip(axes.flat, panels):
        for c, color in zip(COMPILERS, ("C0", "C9")):
            if (c, tag) in runs:
                ys = [runs[(c, tag)].best.get(ours.format(s)) for s in sizes]
                ax.plot(sizes, [y / 1e6 if y else None for y in ys], "-", marker="o", lw=2,
                        color=color, label=f"libcryptor, {c}")
        for i, (label, ptag, pname) in enumerate(peers):
            if ("gcc", ptag) in runs:
                ys = [runs[("gcc", ptag)].best.get(pname.format(s)) for s in sizes]
                ax.plot(sizes, [y / 1e6 if y else None for y in ys], ":", marker="s",
                        color=f"C{i + 1}", label=f"{label} (gcc run)")
        ax.set_title(title)
    ax = axes.flat[7]
    if java:
        for key, style, what in (("key", "-", "a 16-byte key"), ("null", "--", "the null key")):
            rows = [r for r in java["rows"] if r["direction"] == "encrypt" and r["key"] == key]
            xs = [r["size"] for r in rows]
            ax.plot(xs, [r["size"] / r["native_ns"] * 1e3 for r in rows], style, marker="o",
                    color="C0", label=f"OstyxCryptor (JNI), {what}")
            ax.plot(xs, [r["size"] / r["java_ns"] * 1e3 for r in rows], style, marker="s",
                    color="C3", label=f"plain Java XXTEA, {what}")
        ax.set_title("JVM: encrypt through JNI vs plain Java")
    else:
        ax.set_visible(False)
    for ax in axes.flat:
        if not ax.get_visible():
            continue
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xticks(SIZES, [size_label(s) for s in SIZES])
        ax.yaxis.set_major_locator(matplotlib.ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda y, _: f"{y:g}"))
        ax.yaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
        ax.set_xlabel("message size")
        ax.set_ylabel("MB/s")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7)
    fig.suptitle("Throughput against size, x86-64, best of the repetitions (higher is better)")
    fig.savefig(path, dpi=90)


def missing_parts(runs, host, java, arm, arm64):
    """The parts of make bench with no results in this run."""
    missing = [f"x86-64 {c} {tag} (bench-host)" for c in COMPILERS
               for tag in ("cryptor", "tea", "digest-def", "digest-int") if (c, tag) not in runs]
    if not host:
        missing.append("the machine's record host.json (bench-host)")
    if not java:
        missing.append("the JVM benchmark java.json (bench-host)")
    if not arm:
        missing.append("the 32-bit ARM counts arm.json (bench-arm)")
    if not arm64:
        missing.append("the AArch64 counts arm64.json (bench-arm64)")
    return missing


def main(argv=None):
    global GOALS
    GOALS = Goals()
    args = sys.argv[1:] if argv is None else argv
    expect = [args[i + 1] for i, a in enumerate(args) if a == "--expect" and i + 1 < len(args)]
    results, docs = [a for i, a in enumerate(args) if a != "--expect" and
                     (i == 0 or args[i - 1] != "--expect")][:2]
    runs = load(results)

    def part(name):
        path = os.path.join(results, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f)
    host, arm, arm64, java = part("host.json"), part("arm.json"), part("arm64.json"), part("java.json")
    external, problems = load_external(results, expect)
    missing = missing_parts(runs, host, java, arm, arm64)
    refused, clock_lines = refuse_clocks(runs)

    out = ["# Benchmarks", "",
           "Written by `make bench` (`bench/report.py` from the JSON of one run); do not edit by "
           "hand. `make bench` exits 0 exactly when every goal below has its figure and meets it. "
           "Each figure is the best of the repetitions; cycles per byte (c/B) divide the core "
           "clock by the best throughput. The clock is measured right after each repetition in the "
           "same thread by a chain of dependent register-register adds, and checked by a second "
           "chain of another operation (imuls on x86-64, three cycles each); a disturbed chain only "
           "reads low, so each process converts with the highest clock it measured. When the "
           "highest readings of the two chains differ by more than "
           f"{CLOCK_TOLERANCE:.0%} in any process, the report gives no c/B at all (nor judges "
           "the goals in c/B), only ratios. Each ratio divides two rows of one process (the "
           "library's time over the peer's: below 1 is faster than the peer) and needs no clock. "
           "Cells read `gcc / clang`: the library and every loop compiled into the benchmark are "
           "built by that compiler; OpenSSL and zlib are Debian's binaries in both. Peers on word "
           "arrays (the published loops) run aligned only; the offset-1 rows compare with them.", ""]
    if missing:
        out += ["**Missing from this run**, so their goals are not judged and the run fails: "
                + "; ".join(missing) + ".", ""]
    if host:
        clocks = [c for r in runs.values() for c in r.clocks] or [1e9]
        lo, hi = min(clocks) / 1e9, max(clocks) / 1e9
        out += ["## Machine and run", "",
                f"- CPU: {host['model']}, {os.cpu_count()} cores; core clock measured "
                f"{lo:.2f}-{hi:.2f} GHz over the run (right after each repetition; each process "
                "converts with its highest).",
                f"- Date: {host['date']}; pinned with `taskset` to core {host['cpu']}"
                + (f" ({host['cpu_idle']:.0%} idle in the three seconds before)" if host.get("cpu_idle")
                   is not None else "")
                + f"; load average {host['load_before'][0]:.1f} before, "
                  f"{host['load_after'][0]:.1f} after (the machine is shared).",
                f"- {host['repetitions']} repetitions of at least {host['min_time']} s each, "
                "randomly interleaved; best kept.",
                ] + [f"- {c}: {v['version']}; flags `{v['flags']}`"
                     for c, v in host["compilers"].items()] + [
                f"- Peers: {host.get('openssl', 'OpenSSL')}; zlib {host.get('zlib', '')}; "
                "Debian's libdeflate and ISA-L (CRC-32). "
                f"\"OpenSSL integer\" is the same process run with "
                f"`OPENSSL_ia32cap={host['integer_mask']}` (SSSE3, AVX, XOP, AVX2, AVX-512 and "
                "SHA-NI off).", ""]
        out += ["SHA-1 and SHA-256 moved by up to 1.8 times between processes that differed only in "
                "the length of their command line (the address of the stack), with both compilers; "
                "MD5 and the ciphers did not. The two digest processes of a run therefore have "
                "command lines and environments of the same length (the default run sets an "
                "`OPENSSL_ia32cap` that clears nothing), so their rows compare; a process with "
                "another layout may land elsewhere.", ""]
        check = []
        for h in ("Sha1", "Sha256"):
            d = runs.get(("gcc", "digest-def"))
            i = runs.get(("gcc", "digest-int"))
            if d and i:
                a, b = d.seconds_per_byte(f"BM_OpenSsl{h}/65536/0"), i.seconds_per_byte(f"BM_OpenSsl{h}/65536/0")
                if a and b:
                    check.append(f"{h.upper().replace('SHA', 'SHA-')} masked {b / a:.2f} times "
                                 f"the default's time ({'slower: the mask holds' if b > a else 'NOT slower: check the mask'})")
        if check:
            out += ["The mask is checked in the run itself, OpenSSL at 64 KiB: " + "; ".join(check)
                    + ".", ""]
    if runs:
        label = next((r.label for r in runs.values() if r.label), "")
        out += ["## Clock", "",
                "The highest reading of each chain per process"
                + (f" (chains: {label})" if label else "") + ", the check's difference from the "
                f"clock, and whether it is within {CLOCK_TOLERANCE:.0%}.", "", clock_lines, ""]
        if refused:
            out += [f"**The two chains disagree** (by more than {CLOCK_TOLERANCE:.0%}, or the "
                    f"check is missing) in {', '.join(refused)}: no clock of this run can be "
                    "trusted, so this report gives no cycles per byte; the ratios stand.", ""]
    out += ["## x86-64", ""]
    for s in SECTIONS:
        out += [f"### {s['title']}", "", section_table(s, runs), ""]
    out += ["## JVM (OstyxCryptor through JNI against plain Java)", ""]
    if java:
        out += [f"From the JVM benchmark (`{JAVA_TARGET}`), pinned to the same core after the x86-64 "
                "runs, with the gcc build of `libcryptor.so`"
                + (f"; the empty native call (the JNI floor: makePassword on a one-byte key) "
                   f"took {java['floor_ns']:.0f} ns" if java.get("floor_ns") else "")
                + (f"; the benchmark's own empty native, making encrypt's JNI calls on a one-byte "
                   f"array, took {java['key_floor_ns']:.0f} ns with the 16-byte key array and "
                   f"{java['pin_floor_ns']:.0f} ns without it, so pinning and releasing the key "
                   f"costs {key_pin_ns(java):.0f} ns, which the floor of each row with a key adds"
                   if key_pin_ns(java) else "")
                + ". Each call is held to its floor plus the "
                "published XXTEA loop's time over the same frame, timed in the JVM's process right "
                "after the row by the benchmark's own native (where the table has it; else the gcc "
                f"run's 16-byte-key process): at most {JNI_GOAL}x, the null key at 16 bytes at most "
                f"{JNI_NULL_16_GOAL}x. Java / native (how many times faster than plain Java) is "
                "reported, not judged.", "", java_table(java, runs), ""]
    else:
        out += ["Not run: no JVM results in this run.", ""]
    out += ["## 32-bit ARM: instructions per byte", ""]
    if arm:
        m = arm["meta"]
        out += [f"Guest instructions counted with `bench/insn_count.py` under {m['qemu']}, with the "
                "CPU model of each row (cortex-a15: ARMv7, without the ARMv8 instructions that "
                "code chosen at run time would take; default: qemu's own CPU, which has them), one "
                "primitive over 64 KiB and over 128 KiB (`bench/arm_count.py` running "
                "`bench/insn_driver.cc`), the difference divided by 64 Ki. "
                "armv7-a Thumb-2 softfp, `-O2`. OpenSSL "
                f"{m['openssl']} and zlib {m['zlib']} are Debian's armel binaries, linked statically "
                "and counted once, OpenSSL with `OPENSSL_armcap=0` (its ARMv4 integer assembly). "
                "On the ARMv8 CPU the peers take their ARMv8 code: Debian's armhf OpenSSL and "
                "libdeflate, which the softfp driver cannot link, counted through "
                "`bench/openssl_driver.c` and `bench/peer_driver.c`. "
                f"Counted {m['date']}.", ""]
        out += [f"- {c}: {v['version']}; flags `{v['flags']}`" for c, v in m["compilers"].items()]
        out += ["", arm_table(arm, ARM_ROWS, "ARM", list(m["compilers"])), ""]
        out += [LANES_TEXT, "", lanes_table(arm, LANE_ROWS["arm"], "ARM", list(m["compilers"])), ""]
    else:
        out += ["Not run: no 32-bit ARM counts in this run (make bench-arm).", ""]
    if arm:
        out += [gate_block(arm), ""]
    out += ["## AArch64: instructions per byte", ""]
    if arm64:
        m = arm64["meta"]
        out += [f"Counted the same way under {m['qemu']} (its default CPU: the ARMv8 extensions), "
                f"arm64-v8a `-O2`; zlib {m['zlib']} and libdeflate {m['libdeflate']} are Debian's "
                f"arm64 binaries, linked statically. Counted {m['date']}.", ""]
        out += [f"- {c}: {v['version']}; flags `{v['flags']}`" for c, v in m["compilers"].items()]
        out += ["", arm_table(arm64, ARM64_ROWS, "AArch64", list(m["compilers"])), ""]
        out += [LANES_TEXT, "",
                lanes_table(arm64, LANE_ROWS["arm64"], "AArch64", list(m["compilers"])), ""]
    else:
        out += ["Not run: no AArch64 counts in this run (make bench-arm64).", ""]
    out += ["## SHA-1 and SHA-256 with the CPU's instructions", "",
            "Both digests pick their block function at run time: the SHA instructions where the "
            "CPU has them, the portable code elsewhere. x86-64: the default digest run above, the "
            "library beside OpenSSL's default code (SHA-NI on this machine) in one process. The "
            "ARM rows are in the tables above; the chart shows the ARM counts of the primitives "
            "that have ARMv8 instructions.", "", sha_x86_table(runs), ""]
    if arm:
        out += ["![ARM counts with the ARMv8 instructions](arm_armv8.png)", ""]
        os.makedirs(docs, exist_ok=True)
        armv8_chart(arm, arm64, os.path.join(docs, "arm_armv8.png"))
    if arm and "clang19" in arm["insn_per_byte"]:
        out += ["## 32-bit ARM with clang 19", "",
                "The ARM counts above again, with clang 19 and lld 19 (the NDK's compiler "
                "generation) beside gcc and clang 14.", "", clang19_table(arm), ""]
    out += ["## Bindings and the command", "",
            "Rows of the benchmarks of the bindings and the command. Each benchmark's make target "
            "`bench-NAME`, listed in the Makefile's `BENCH_GOALS`, writes "
            "`build/bench-results/goals-NAME.json`: a JSON list of objects "
            '`{"name": str, "value": number, "goal": number, "cmp": "<=" or ">=", "unit": str, '
            '"note": str}`, one per goal: the figure measured, its bound, which side of the bound '
            "meets it, the unit of both and what was measured against what (the top of "
            "`bench/report.py` says the same). A file of `BENCH_GOALS` not written, or a malformed "
            "one, fails the run.", ""]
    if external:
        out += [external_table(external), ""]
    else:
        out += ["No such rows in this run.", ""]
    if problems:
        out += ["**Goal files that fail the run:** " + "; ".join(problems) + ".", ""]
    at = out.index("## x86-64")
    goals = GOALS.table()
    out[at:at] = ["## Goals", "",
                  "Each goal of the tables below, with its worst row per compiler: gcc / clang on "
                  "x86-64, the compilers of each ARM table in its order (gcc / clang 14 / clang 19 "
                  "on 32-bit ARM, gcc / clang 19 on AArch64), the gcc build alone in the JNI rows, "
                  "one figure for each row of the bindings and the command.",
                  "", goals, ""]
    os.makedirs(docs, exist_ok=True)
    with open(os.path.join(docs, "benchmarks.md"), "w") as f:
        f.write("\n".join(out))
    chart(runs, java, os.path.join(docs, "throughput.png"))
    print(f"report: wrote {docs}/benchmarks.md and {docs}/throughput.png")
    print(goals)
    failed = [("goals not met", GOALS.unmet), ("goals with no figure", GOALS.unjudged),
              ("missing from this run", missing), ("goal files", problems)]
    if refused:
        failed.append(("clock chains disagree (no c/B)", refused))
    for what, items in failed:
        if items:
            print(f"report: {what}:\n  " + "\n  ".join(items))
    return 1 if any(items for _, items in failed) else 0


if __name__ == "__main__":
    sys.exit(main())
