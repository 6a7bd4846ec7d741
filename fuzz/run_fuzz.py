#!/usr/bin/env python3
"""Runs the libFuzzer targets of fuzz/ and reports on them.

  run_fuzz.py run --bin DIR --work DIR [--seconds N] [--jobs N] [NAME...]
      make fuzz: every target (or the NAMEs) for N seconds, up to N jobs at
      once. Each grows its corpus in WORK/corpus/NAME, seeded from
      fuzz/corpus/NAME and fuzz/regressions/NAME; logs go to WORK/logs and
      crashes to WORK/artifacts/NAME/. Prints runs, exec/s and coverage per
      target and the reproducer of any finding; exits 1 on a finding.

  run_fuzz.py check --work DIR --runs N [--seed S] BINARY NAME
      The ctest run, the same on every run: each committed seed and
      regression input once, then N runs of fuzzing from them with the
      random seed S, new inputs going to a fresh corpus in WORK/NAME (the
      committed folders are only read). Exits non-zero on any finding.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SETARCH = shutil.which("setarch")
TARGETS = ["decrypt", "roundtrip", "digest", "hmac", "crc32", "tea_framed", "bridge", "batch"]


def inputs_of(name):
    """The committed seed corpus and regression folder, and the dictionary."""
    dirs = [os.path.join(HERE, sub, name) for sub in ("corpus", "regressions")]
    dirs = [d for d in dirs if os.path.isdir(d)]
    flags = []
    dictionary = os.path.join(HERE, name + ".dict")
    if os.path.exists(dictionary):
        flags.append("-dict=" + dictionary)
    return dirs, flags


def fuzz(binary, name, seconds, corpus, artifacts, log):
    """Runs one target for seconds and returns its summary."""
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(artifacts, exist_ok=True)
    dirs, flags = inputs_of(name)
    cmd = [binary, "-max_total_time=%d" % seconds, "-print_final_stats=1", "-timeout=10",
           "-artifact_prefix=" + artifacts + os.sep] + flags + [corpus] + dirs
    with open(log, "w") as out:
        rc = subprocess.call(cmd, stdout=out, stderr=subprocess.STDOUT)
    return summarize(name, rc, log)


def summarize(name, rc, log):
    with open(log, errors="replace") as f:
        text = f.read()
    stat = dict(re.findall(r"^stat::(\w+):\s*(\d+)", text, re.M))
    cov = re.findall(r"cov: (\d+) ft: (\d+)", text)
    crashes = re.findall(r"Test unit written to (\S+)", text)
    return {
        "name": name, "rc": rc, "log": log,
        "runs": int(stat.get("number_of_executed_units", 0)),
        "execs": int(stat.get("average_exec_per_sec", 0)),
        "cov": cov[-1][0] if cov else "?", "ft": cov[-1][1] if cov else "?",
        "crashes": crashes,
    }


def report(results):
    print("%-12s %12s %9s %6s %6s  %s" % ("target", "runs", "exec/s", "cov", "ft", "result"))
    failed = False
    for r in results:
        ok = r["rc"] == 0 and not r["crashes"]
        failed |= not ok
        print("%-12s %12d %9d %6s %6s  %s" % (r["name"], r["runs"], r["execs"], r["cov"], r["ft"],
                                             "ok" if ok else "FINDING, see " + r["log"]))
        for crash in r["crashes"]:
            print("    reproducer: %s" % crash)
    return 1 if failed else 0


def run(args):
    names = args.names or TARGETS
    unknown = sorted(set(names) - set(TARGETS))
    if unknown:
        sys.exit("unknown targets: %s (known: %s)" % (" ".join(unknown), " ".join(TARGETS)))
    os.makedirs(os.path.join(args.work, "logs"), exist_ok=True)
    jobs = max(1, min(args.jobs, len(names)))
    print("fuzzing %d targets for %d s each, %d at once" % (len(names), args.seconds, jobs),
          flush=True)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(fuzz, os.path.join(args.bin, "cryptor_fuzz_" + n), n, args.seconds,
                               os.path.join(args.work, "corpus", n),
                               os.path.join(args.work, "artifacts", n),
                               os.path.join(args.work, "logs", n + ".log")) for n in names]
        results = [f.result() for f in futures]
    return report(results)


def check(args):
    work = os.path.join(args.work, args.name)
    shutil.rmtree(work, ignore_errors=True)
    corpus = os.path.join(work, "corpus")
    artifacts = os.path.join(work, "artifacts")
    os.makedirs(corpus)
    os.makedirs(artifacts)
    dirs, flags = inputs_of(args.name)
    # The replay: every committed input by name, each run once.
    inputs = sorted(os.path.join(d, f) for d in dirs for f in os.listdir(d)
                    if not f.startswith(".") and f != "README.md")
    replay_log = work + ".replay.log"
    with open(replay_log, "w") as out:
        rc = subprocess.call([args.binary, "-timeout=10"] + inputs, stdout=out,
                             stderr=subprocess.STDOUT)
    if rc != 0:
        print("%s: a committed input fails; replay with %s FILE" % (args.name, args.binary))
        with open(replay_log, errors="replace") as f:
            sys.stdout.write(f.read()[-6000:])
        return 1
    print("%s: %d committed inputs replayed" % (args.name, len(inputs)))
    # Then the fixed fuzzing run, from the fixed random seed. What else would
    # make it differ from run to run, measured: addresses, which change with
    # ASLR (setarch turns it off for this process) and reach libFuzzer
    # through the comparisons it traces (-use_cmp=0); the corpus folder it
    # rereads every second (-reload=0); the thread that watches its memory
    # (-rss_limit_mb=0). So run, every target ends with the same corpus every
    # time but tea_framed, whose ciphertexts depend on the plaintext's heap
    # address by design. make fuzz keeps all of these for its timed runs.
    cmd = ([SETARCH, "--addr-no-randomize"] if SETARCH else []) + [
        args.binary, "-seed=%d" % args.seed, "-runs=%d" % args.runs, "-use_cmp=0", "-reload=0",
        "-rss_limit_mb=0", "-print_final_stats=1", "-timeout=10",
        "-artifact_prefix=" + artifacts + os.sep] + flags + [corpus] + dirs
    with open(work + ".log", "w") as out:
        rc = subprocess.call(cmd, stdout=out, stderr=subprocess.STDOUT)
    result = summarize(args.name, rc, work + ".log")
    status = report([result])
    if status:
        print("reproduce with: " + " ".join(cmd))
        with open(result["log"], errors="replace") as f:
            sys.stdout.write(f.read()[-6000:])
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("run")
    p.add_argument("--bin", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--seconds", type=int, default=300)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    p.add_argument("names", nargs="*", metavar="NAME")
    p.set_defaults(func=run)
    c = sub.add_parser("check")
    c.add_argument("--work", required=True)
    c.add_argument("--runs", type=int, required=True)
    c.add_argument("--seed", type=int, default=1)
    c.add_argument("binary")
    c.add_argument("name", choices=TARGETS)
    c.set_defaults(func=check)
    args = parser.parse_args()
    return args.func(args)


if __name__ == "__main__":
    sys.exit(main())
