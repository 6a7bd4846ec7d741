#!/usr/bin/env python3
"""Peak resident memory of the cryptor command on a large message.

Runs encrypt, decrypt, tea-encrypt and tea-decrypt on a message of --mib
MiB (256 by default) in every input and output encoding, from a file and
from a pipe, and prints each run's peak resident set (the kernel's
ru_maxrss for that process alone, from wait4) as a multiple of the message
size. The goal is under 1.3 times the message in every row. Not a test:
run it by hand, e.g.

    bench/cli_memory.py build/host/cli/cryptor
    bench/cli_memory.py --mib 64 --markdown build/host/cli/cryptor

The message, its ciphertexts and their encodings go to a temporary folder
(about 7 times the message on disk) that is removed at the end. Output is
read from a pipe and dropped. Exit status 1 when a row misses the goal.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading

GOAL = 1.3
ENCODINGS = ["raw", "hex", "base64"]


def peak_rss(args, stdin_path=None, pipe_input=False):
    """Runs args; returns (exit status, peak RSS in bytes)."""
    feeder = None
    if stdin_path and pipe_input:
        stdin = subprocess.PIPE
    elif stdin_path:
        stdin = open(stdin_path, "rb")
    else:
        stdin = subprocess.DEVNULL
    p = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE)
    if stdin_path and pipe_input:
        def feed():
            with open(stdin_path, "rb") as f:
                while chunk := f.read(1 << 20):
                    p.stdin.write(chunk)
            p.stdin.close()
        feeder = threading.Thread(target=feed)
        feeder.start()
    elif stdin_path:
        stdin.close()
    while p.stdout.read(1 << 20):
        pass
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if feeder:
        feeder.join()
    return p.returncode, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cli", help="the cryptor command")
    parser.add_argument("--mib", type=int, default=256, help="message size in MiB")
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    args = parser.parse_args()
    size = args.mib << 20
    work = tempfile.mkdtemp(prefix="cryptor_cli_memory.")
    try:
        message = os.path.join(work, "message")
        with open(message, "wb") as f:
            for _ in range(args.mib):
                f.write(os.urandom(1 << 20))
        key = ["--key", "a key of more than sixteen bytes"]
        # The ciphertexts in every encoding, made by the command itself.
        inputs = {}
        for cipher in ["encrypt", "tea-encrypt"]:
            for enc in ENCODINGS:
                path = os.path.join(work, f"{cipher}.{enc}")
                subprocess.run([args.cli, cipher, *key, "--out", enc, "-o", path, message],
                               check=True)
                inputs[cipher, enc] = path
        rows = []
        for command, source in [("encrypt", None), ("decrypt", "encrypt"),
                                ("tea-encrypt", None), ("tea-decrypt", "tea-encrypt")]:
            for in_enc in ENCODINGS:
                # Plaintext is read raw; ciphertext in each encoding.
                if source is None and in_enc != "raw":
                    continue
                path = message if source is None else inputs[source, in_enc]
                for out_enc in ENCODINGS:
                    for how in ["file", "pipe"]:
                        run = [args.cli, command, *key, "--in", in_enc, "--out", out_enc]
                        if how == "file":
                            status, peak = peak_rss(run + [path])
                        else:
                            status, peak = peak_rss(run, stdin_path=path, pipe_input=True)
                        if status != 0:
                            sys.exit(f"{' '.join(run)} failed with status {status}")
                        rows.append((command, in_enc, out_enc, how, peak))
    finally:
        shutil.rmtree(work)

    missed = [r for r in rows if r[4] / size >= GOAL]
    if args.markdown:
        print(f"| command | --in | --out | input | peak RSS (MiB) | x message ({args.mib} MiB) |")
        print("|---|---|---|---|---:|---:|")
        for command, in_enc, out_enc, how, peak in rows:
            print(f"| {command} | {in_enc} | {out_enc} | {how} | {peak / (1 << 20):.1f} "
                  f"| {peak / size:.3f} |")
    else:
        for command, in_enc, out_enc, how, peak in rows:
            print(f"{command:12} --in {in_enc:6} --out {out_enc:6} {how:4} "
                  f"{peak / (1 << 20):8.1f} MiB  {peak / size:.3f}x")
    worst = max(rows, key=lambda r: r[4])
    print(f"\nworst: {worst[0]} --in {worst[1]} --out {worst[2]} ({worst[3]}), "
          f"{worst[4] / size:.3f} x the message; goal under {GOAL}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
