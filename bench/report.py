#!/usr/bin/env python3
"""Writes docs/benchmarks.md and docs/throughput.png from the JSON of one `make bench` run.

  report.py RESULTS DOCS

RESULTS holds what run_host.py (host.json, NAME-TAG.json from Google Benchmark), arm_count.py
(arm.json) and the JVM benchmark (java.json) wrote; missing parts are left out of the report with
a note. Every figure is the best of the repetitions (the least disturbed run); cycles per byte use
the highest core clock the process measured (see Run), and every ratio compares two rows of one
process. Nothing in the outputs is edited by hand.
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
    # Hold: within 5% of the 7.9 c/B measured when the goals were set.
    dict(short="CRC-32", title="CRC-32", tag="digest-def",
         rows=[("crc32", "BM_Crc32/{size}/{offset}", "")],
         peers=[("zlib crc32", "BM_ZlibCrc32/{size}/{offset}", "digest-def")], ratio=0,
         sizes=SIZES[:3], goal=at((64 * KIB,), "cpb", 8.3)),
]

# ARM rows: label, the library's primitive, the peer's (and whether it is the one-off library
# count), goal in instructions per byte, and the qemu CPU model the row runs under (what the code
# finds at run time; arm_count.py counts each primitive under each model its rows name).
ARMV7 = "cortex-a15"
ARM_ROWS = [
    ("XXTEA encrypt", "xxtea-encrypt", "published-xxtea-encrypt", 22, ARMV7),
    ("XXTEA decrypt", "xxtea-decrypt", "published-xxtea-decrypt", 22, ARMV7),
    ("SHA-1", "sha1", "openssl-sha1", 22, ARMV7),
    ("SHA-256", "sha256", "openssl-sha256", 34, ARMV7),
    ("MD5", "md5", "openssl-md5", 11.5, ARMV7),
    ("TEA framed encrypt", "tea-framed-encrypt", None, 32, ARMV7),
    ("TEA framed decrypt", "tea-framed-decrypt", None, 32, ARMV7),
    ("CRC-32 (hold: 7.0 + 5%)", "crc32", "zlib-crc32", 7.35, ARMV7),
]
# The first line of the block in docs/benchmarks.md that bench/speed_gate.py reads its ceilings
# from: each primitive's figure per compiler (named NAME=VERSION), to more digits than the table.
GATE_HEAD = "# speed gate: instructions per byte; primitive, qemu CPU, then per compiler:"
ARM_PEER_NAMES = {"published-xxtea-encrypt": "published XXTEA loop",
                  "published-xxtea-decrypt": "published XXTEA loop",
                  "openssl-sha1": "OpenSSL (ARMv4 integer)", "openssl-sha256": "OpenSSL (ARMv4 integer)",
                  "openssl-md5": "OpenSSL (ARMv4 integer)", "zlib-crc32": "zlib"}


class Run:
    """One process: per benchmark the best throughput, and its cycles per byte with the highest
    clock measured in the process (the clock_hz counters, else BM_CoreClock). The chain of adds
    that measures the clock can be slowed (by a busy sibling thread, an interrupt) but never run
    faster than the core, so a low reading is a disturbed one: converting each repetition with
    its own reading and keeping the least put figures under the cipher's own bound."""

    def __init__(self, path):
        with open(path) as f:
            data = json.load(f)
        reps = [b for b in data["benchmarks"]
                if b.get("run_type") == "iteration" and not b.get("error_occurred")]
        self.best = {}
        for b in reps:
            rate = b.get("bytes_per_second") or b.get("items_per_second") or 0.0
            self.best[b["run_name"]] = max(self.best.get(b["run_name"], 0.0), rate)
        self.clock = self.best.get("BM_CoreClock")
        byte_reps = [b for b in reps if b.get("bytes_per_second")]
        self.clocks = [c for c in (b.get("clock_hz") or self.clock for b in byte_reps) if c]
        hz = max(self.clocks, default=None)
        self.best_cpb = {b["run_name"]: hz / self.best[b["run_name"]] for b in byte_reps if hz}

    def cpb(self, name):
        return self.best_cpb.get(name)


def cpb(runs, compiler, tag, name):
    run = runs.get((compiler, tag))
    return run.cpb(name) if run else None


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
    return "-" if x is None else f"{x:.{digits}f}"


def pair(values, digits=2):
    return " / ".join(num(v, digits) for v in values)


def met(values, limit):
    present = [v for v in values if v is not None]
    if not present:
        return "-"
    return "yes" if all(v <= limit for v in present) else "**no**"


class Goals:
    """The goal rows of every table, folded into one line per goal: the worst row per compiler."""

    def __init__(self):
        self.rows = {}
        self.unmet = []  # filled by table()

    def note(self, name, goal, sense, values, size, digits=2):
        entry = self.rows.setdefault((name, goal, sense, digits), [[None] * len(values), set()])
        for i, v in enumerate(values):
            if v is not None:
                old = entry[0][i]
                worse = old is None or (v > old if sense == "<=" else v < old)
                entry[0][i] = v if worse else old
        entry[1].add(size)

    def table(self):
        lines = ["| goal | sizes | worst row (gcc / clang) | met |", "|---|---|---|---|"]
        self.unmet = []
        for (name, goal, sense, digits), (worst, sizes) in self.rows.items():
            limit = float(re.search(r"[\d.]+", goal).group(0))
            present = [v for v in worst if v is not None]
            ok = "-" if not present else "yes" if all(
                v <= limit if sense == "<=" else v >= limit for v in present) else "**no**"
            span = size_label(min(sizes)) + ("" if len(sizes) == 1 else "-" + size_label(max(sizes)))
            lines.append(f"| {name} {goal} | {span} | {pair(worst, digits)} | {ok} |")
            if ok == "**no**":
                self.unmet.append(f"{name} {goal} ({span}: {pair(worst, digits)})")
        return "\n".join(lines)


GOALS = Goals()


def section_table(s, runs):
    peers = s["peers"]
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
                cells = [label, size_label(size), str(offset), pair(own)]
                peer_cpb = [[cpb(runs, c, ptag, pname.format(**fmt)) for c in COMPILERS]
                            for _, pname, ptag in peers]
                cells += [pair(p) for p in peer_cpb]
                ratios = [None, None]
                if s["ratio"] is not None:
                    ptag = peers[s["ratio"]][2]
                    mine = [cpb(runs, c, ptag, name) for c in COMPILERS]
                    for i, base in enumerate(peer_cpb[s["ratio"]]):
                        # Both rows from the process that ran the peer.
                        if mine[i] is not None and base:
                            ratios[i] = mine[i] / base
                    if other:
                        cells.append(pair(mine))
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


def arm_table(arm):
    per = arm["insn_per_byte"]
    first = COMPILERS[0]
    lines = ["| primitive | qemu CPU | libcryptor insn/B (gcc / clang) | peer | peer insn/B | goal "
             "| met |", "|---|---|---|---|---|---|---|"]
    versions = {c: re.findall(r"\d+\.\d+\.\d+", v["version"])
                for c, v in arm["meta"]["compilers"].items()}
    gate = ["```text", " ".join([GATE_HEAD] + [f"{c}={(versions.get(c) or ['-'])[-1]}"
                                               for c in COMPILERS])]
    for label, ours, peer, goal, cpu in ARM_ROWS:
        own = [per.get(c, {}).get(f"{ours}@{cpu}") for c in COMPILERS]
        if peer is None:
            pcells = ["-", "-"]
        elif peer.startswith("published"):
            pcells = [ARM_PEER_NAMES[peer],
                      pair([per.get(c, {}).get(f"{peer}@{cpu}") for c in COMPILERS], 1)]
        else:
            pcells = [ARM_PEER_NAMES[peer], num(per.get(first, {}).get(f"{peer}@{ARMV7}"), 1)]
        GOALS.note(f"ARM {label}, insn/B", f"<= {goal}", "<=", own, 64 * KIB, 1)
        lines.append(f"| {label} | {cpu} | {pair(own, 1)} | {pcells[0]} | {pcells[1]} | "
                     f"<= {goal} | {met(own, goal)} |")
        gate.append(" ".join([ours, cpu] + [num(v, 3) for v in own]))
    gate.append("```")
    return "\n".join(lines + ["", "The figures of the speed gate (`bench/speed_gate.py`, the ctest "
                              "`speed.insn_per_byte` of the ARM builds), which fails a build that "
                              "takes more than 2% over one:", ""] + gate)


# SHA-1 and SHA-256 take the CPU's SHA instructions where it has them (chosen at run time), so
# they are held to OpenSSL's default code: on x86-64 its SHA-NI code in the same process, on ARM
# (arm-sha.json from bench/sha_count.py) its ARMv8 code, Debian's armhf and arm64 builds; on an
# ARMv7 CPU the portable code keeps its goals. Rows: label, the library's benchmark and
# primitive, OpenSSL's, goals (x86-64 ratio, ARMv8 CPU, ARMv7 CPU, AArch64; insn/B).
SHA_ROWS = [
    ("SHA-1", "BM_Sha1Digest", "BM_OpenSslSha1", "sha1", "openssl-sha1", 1.05, 1.75, 22, 1.75),
    ("SHA-256", "BM_Sha256", "BM_OpenSslSha256", "sha256", "openssl-sha256", 1.05, 2.0, 34, 1.97),
]
# With clang 19 (the NDK's generation) beside gcc and clang 14: the 32-bit ARM rows of arm.json,
# with the goals for gcc 12 and clang 19 where the ciphers have one.
CLANG19_GOALS = {"xxtea-encrypt": 19.5, "xxtea-decrypt": 19.5, "tea-framed-encrypt": 32}


def arm_value(per, compiler, primitive, cpu="cortex-a15"):
    """A count of arm.json, keyed by primitive alone or by primitive@cpu."""
    row = per.get(compiler, {})
    return row.get(primitive, row.get(f"{primitive}@{cpu}"))


def sha_x86_table(runs):
    lines = ["| digest | size | offset | libcryptor c/B (gcc / clang) | OpenSSL default c/B | "
             "ratio to OpenSSL default | goal | met |", "|---|---|---|---|---|---|---|---|"]
    for label, ours, peer, _, _, goal, _, _, _ in SHA_ROWS:
        for offset in (0, 1):
            name = f"{ours}/{64 * KIB}/{offset}"
            own = [cpb(runs, c, "digest-def", name) for c in COMPILERS]
            base = [cpb(runs, c, "digest-def", f"{peer}/{64 * KIB}/{offset}") for c in COMPILERS]
            ratios = [o / b if o and b else None for o, b in zip(own, base)]
            GOALS.note(f"{label} x86-64", f"<= {goal}x OpenSSL default", "<=", ratios, 64 * KIB)
            lines.append(f"| {label} | 64 KiB | {offset} | {pair(own)} | {pair(base)} | "
                         f"{pair(ratios)} | <= {goal}x | {met(ratios, goal)} |")
    return "\n".join(lines)


def sha_arm_tables(sha, arm):
    per = sha["insn_per_byte"]
    arm32, arm64 = per.get("arm", {}), per.get("arm64", {})
    names32 = [n for n in arm32 if n != "armhf-openssl"]
    names64 = list(arm64)
    armhf = arm32.get("armhf-openssl", {}).get("default", {})
    armel = (arm or {}).get("insn_per_byte", {})
    lines = [f"| digest | qemu CPU | libcryptor insn/B ({' / '.join(names32)}) | peer | peer insn/B "
             "| goal | met |", "|---|---|---|---|---|---|---|"]
    for label, _, _, ours, peer, _, goal8, goal7, _ in SHA_ROWS:
        for cpu, goal, pname, pval in (
                ("default", goal8, "armhf OpenSSL (ARMv8 code)", armhf.get(peer)),
                ("cortex-a15", goal7, "armel OpenSSL (ARMv4 integer)",
                 arm_value(armel, COMPILERS[0], peer))):
            own = [arm32[n].get(cpu, {}).get(ours) for n in names32]
            what = "ARMv8" if cpu == "default" else "ARMv7"
            GOALS.note(f"ARM {label} on {what}, insn/B", f"<= {goal}", "<=", own, 64 * KIB, 2)
            lines.append(f"| {label} | {cpu} | {pair(own)} | {pname} | {num(pval)} | <= {goal} | "
                         f"{met(own, goal)} |")
    lines += ["", f"| digest | libcryptor insn/B ({' / '.join(names64)}) | arm64 OpenSSL (ARMv8 "
              "code) insn/B | goal | met |", "|---|---|---|---|---|"]
    for label, _, _, ours, peer, _, _, _, goal in SHA_ROWS:
        own = [arm64[n].get("default", {}).get(ours) for n in names64]
        pval = next((arm64[n]["default"].get(peer) for n in names64
                     if peer in arm64[n].get("default", {})), None)
        GOALS.note(f"AArch64 {label}, insn/B", f"<= {goal}", "<=", own, 64 * KIB, 2)
        lines.append(f"| {label} | {pair(own)} | {num(pval)} | <= {goal} | {met(own, goal)} |")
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
        goal = CLANG19_GOALS.get(ours)
        held = [v for n, v in zip(names, own) if n != "clang"]
        if goal is not None:
            GOALS.note(f"ARM {label} (gcc / clang 19), insn/B", f"<= {goal}", "<=", held, 64 * KIB, 1)
        lines.append(f"| {label} | {pair(own, 1)} | {'' if goal is None else f'<= {goal}'} | "
                     f"{'' if goal is None else met(held, goal)} |")
    return "\n".join(lines)


def sha_chart(sha, path):
    """Bars of the ARM SHA counts: each build on each CPU model beside OpenSSL's ARMv8 code."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    per = sha["insn_per_byte"]
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5), constrained_layout=True)
    for ax, (label, _, _, ours, peer, _, goal8, _, goal64) in zip(axes, SHA_ROWS):
        bars = []
        for arch, cpus in (("arm", ("default", "cortex-a15")), ("arm64", ("default",))):
            for name, by_cpu in per.get(arch, {}).items():
                for cpu in cpus:
                    v = by_cpu.get(cpu, {}).get(peer if name == "armhf-openssl" else ours)
                    if v is not None and not (name == "armhf-openssl" and cpu != "default"):
                        where = {"arm": "32-bit", "arm64": "AArch64"}[arch]
                        bars.append((f"{where} {name}\n{'ARMv8' if cpu == 'default' else 'ARMv7'}", v))
            if arch == "arm64":
                pv = next((c["default"][peer] for c in per.get("arm64", {}).values()
                           if peer in c.get("default", {})), None)
                if pv is not None:
                    bars.append(("AArch64\narm64-openssl", pv))
        ax.bar(range(len(bars)), [v for _, v in bars],
               color=["C3" if "openssl" in n else "C0" for n, _ in bars])
        ax.set_xticks(range(len(bars)), [n for n, _ in bars], rotation=60, fontsize=7)
        ax.set_yscale("log")
        ax.axhline(goal8, color="C2", ls=":", label=f"ARMv8 goal {goal8}")
        ax.set_ylabel("guest instructions per byte, 64 KiB")
        ax.set_title(f"{label} on ARM (lower is better; red: OpenSSL)")
        ax.grid(True, axis="y", alpha=0.3)
        ax.legend(fontsize=7)
    fig.savefig(path, dpi=90)


def java_table(java, runs):
    """java.json: rows of size, direction, key (key|null), native and Java ns per call, and the
    empty native call (floor_ns). The 16-byte null-key bound is the floor plus the frame's own
    time for 16 bytes with a 16-byte key (the gcc run): what the call cannot go below."""
    lines = ["| size | direction | key | native ns/op | plain Java ns/op | Java / native | goal | met |",
             "|---|---|---|---|---|---|---|---|"]
    for r in java["rows"]:
        size, direction, key = r["size"], r["direction"], r["key"]
        ratio = r["java_ns"] / r["native_ns"] if r["native_ns"] else None
        goal, ok = "", ""
        if KIB <= size <= MIB:
            goal, ok = ">= 1.75x", "yes" if ratio and ratio >= 1.75 else "**no**"
            GOALS.note(f"JNI {direction}, Java / native,", ">= 1.75x", ">=", [ratio, None], size)
        run = runs.get(("gcc", "cryptor"))
        rate = run.best.get(f"BM_Cryptor{direction.capitalize()}/16/0/16") if run else None
        if size == 16 and key == "null" and java.get("floor_ns") and rate:
            cipher = 16e9 / rate
            limit = 1.10 * (java["floor_ns"] + cipher)
            goal = (f"<= {limit:.0f} ns: 1.10 x (floor {java['floor_ns']:.0f} + frame "
                    f"{cipher:.0f})")
            ok = "yes" if r["native_ns"] <= limit else "**no**"
            GOALS.note(f"JNI {direction}, null key, ns", f"<= {limit:.0f} (1.10x floor + frame)", "<=",
                       [r["native_ns"], None], size, 0)
        lines.append(f"| {size_label(size)} | {direction} | {key} | {r['native_ns']:.0f} | "
                     f"{r['java_ns']:.0f} | {num(ratio)} | {goal} | {ok} |")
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
        ("CRC-32", "digest-def", "BM_Crc32/{}/0", [("zlib", "digest-def", "BM_ZlibCrc32/{}/0")],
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


def main():
    results, docs = sys.argv[1], sys.argv[2]
    runs = load(results)
    host = json.load(open(os.path.join(results, "host.json"))) \
        if os.path.exists(os.path.join(results, "host.json")) else None
    arm_path, java_path = os.path.join(results, "arm.json"), os.path.join(results, "java.json")
    arm = json.load(open(arm_path)) if os.path.exists(arm_path) else None
    java = json.load(open(java_path)) if os.path.exists(java_path) else None

    out = ["# Benchmarks", "",
           "Written by `make bench` (`bench/report.py` from the JSON of one run); do not edit by "
           "hand. Each figure is the best of the repetitions; cycles per byte (c/B) divide the core "
           "clock by the best throughput. The clock is measured by a chain of dependent adds right "
           "after each repetition in the same thread; a disturbed chain only reads low, so each "
           "process converts with the highest clock it measured. Each ratio divides two rows of one process (the library's time over the "
           "peer's: below 1 is faster than the peer). Cells read `gcc / clang`: the library and "
           "every loop compiled into the benchmark are built by that compiler; OpenSSL and zlib are "
           "Debian's binaries in both. Peers on word arrays (the published loops) run aligned only; "
           "the offset-1 rows compare with them.", ""]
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
                f"- Peers: {host.get('openssl', 'OpenSSL')}; zlib {host.get('zlib', '')}. "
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
                a, b = d.cpb(f"BM_OpenSsl{h}/65536/0"), i.cpb(f"BM_OpenSsl{h}/65536/0")
                if a and b:
                    check.append(f"{h.upper().replace('SHA', 'SHA-')} {a:.2f} c/B by default, "
                                 f"{b:.2f} masked ({'slower: the mask holds' if b > a else 'NOT slower: check the mask'})")
        if check:
            out += ["The mask is checked in the run itself, OpenSSL at 64 KiB: " + "; ".join(check)
                    + ".", ""]
    out += ["## x86-64", ""]
    for s in SECTIONS:
        out += [f"### {s['title']}", "", section_table(s, runs), ""]
    out += ["## JVM (OstyxCryptor through JNI against plain Java)", ""]
    if java:
        out += [f"From the JVM benchmark (`{JAVA_TARGET}`), pinned to the same core after the x86-64 "
                "runs, with the gcc build of `libcryptor.so`"
                + (f"; the empty native call (the JNI floor) took {java['floor_ns']:.0f} ns"
                   if java.get("floor_ns") else "") + ".", "", java_table(java, runs), ""]
    else:
        out += ["Not run: the JVM benchmark is not in this build.", ""]
    out += ["## 32-bit ARM: instructions per byte", ""]
    if arm:
        m = arm["meta"]
        out += [f"Guest instructions counted with `bench/insn_count.py` under {m['qemu']}, with the "
                "CPU model of each row (cortex-a15: ARMv7, without the ARMv8 instructions that "
                "code chosen at run time would take), one primitive over 64 KiB and over 128 KiB "
                "(`bench/insn_driver.cc`), the difference divided by 64 Ki. "
                "armv7-a Thumb-2 softfp, `-O2`. OpenSSL "
                f"{m['openssl']} and zlib {m['zlib']} are Debian's armel binaries, linked statically "
                "and counted once, OpenSSL with `OPENSSL_armcap=0` (its ARMv4 integer assembly). "
                f"Counted {m['date']}.", ""]
        out += [f"- {c}: {v['version']}; flags `{v['flags']}`" for c, v in m["compilers"].items()]
        out += ["", arm_table(arm), ""]
    else:
        out += ["Not run: no ARM counts in this run.", ""]
    sha_path = os.path.join(results, "arm-sha.json")
    sha = json.load(open(sha_path)) if os.path.exists(sha_path) else None
    out += ["## SHA-1 and SHA-256 with the CPU's instructions", "",
            "Both digests pick their block function at run time: the SHA instructions where the "
            "CPU has them, the portable code elsewhere. x86-64: the default digest run above, the "
            "library beside OpenSSL's default code (SHA-NI on this machine) in one process.", "",
            sha_x86_table(runs), ""]
    if sha:
        out += ["32-bit ARM (armv7-a Thumb-2 softfp, `-O2`) under qemu's default CPU, which has the "
                "ARMv8 SHA instructions, and under `-cpu cortex-a15` (ARMv7, without them: the "
                "portable code); AArch64 under qemu-aarch64's default CPU (`bench/sha_count.py`, "
                "counted like the table above). The peers run their best code: Debian's armhf and "
                "arm64 OpenSSL (ARMv8 instructions), except the ARMv7 rows, which keep the armel "
                f"integer code above. Counted {sha['meta']['date']}.", "",
                sha_arm_tables(sha, arm), "", "![ARM SHA counts](arm_sha.png)", ""]
        os.makedirs(docs, exist_ok=True)
        sha_chart(sha, os.path.join(docs, "arm_sha.png"))
    else:
        out += ["No ARM SHA counts in this run.", ""]
    if arm and "clang19" in arm["insn_per_byte"]:
        out += ["## 32-bit ARM with clang 19", "",
                "The ARM counts above again, with clang 19 and lld 19 (the NDK's compiler "
                "generation) beside gcc and clang 14.", "", clang19_table(arm), ""]
    at = out.index("## x86-64")
    goals = GOALS.table()
    out[at:at] = ["## Goals", "",
                  "Each goal of the tables below, with its worst row per compiler (the JNI rows are "
                  "the gcc build alone).", "", goals, ""]
    os.makedirs(docs, exist_ok=True)
    with open(os.path.join(docs, "benchmarks.md"), "w") as f:
        f.write("\n".join(out))
    chart(runs, java, os.path.join(docs, "throughput.png"))
    print(f"report: wrote {docs}/benchmarks.md and {docs}/throughput.png")
    print(goals)
    if GOALS.unmet:
        print("report: goals not met:\n  " + "\n  ".join(GOALS.unmet))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
