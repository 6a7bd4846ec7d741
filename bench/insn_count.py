#!/usr/bin/env python3
"""Counts the guest instructions a program executes under qemu-user, exactly.

  insn_count.py [--cpu CPU] [--] QEMU... PROGRAM ARGS...

QEMU is the command that runs a target program (qemu-arm -L ROOT, perhaps behind env); it is
given -d in_asm,exec,nochain, so it logs every block it translates once, with its instructions,
and every execution of a block once, unchained. The log streams through a FIFO in a temporary
folder and is summed as it comes: each executed block counts the instructions of its latest
translation. The count depends on the binary, its arguments, its environment and the CPU model
alone, so it is the same on every machine. --cpu picks qemu's CPU model: what the program finds
at run time (cortex-a15: ARMv7 without the ARMv8 instructions; max: all of them).
"""
import argparse, os, subprocess, sys, tempfile, threading


def count(qemu, program, cpu=None, env=None):
    """(instructions executed, exit status, stdout and stderr) of PROGRAM (a list) run by QEMU."""
    with tempfile.TemporaryDirectory(prefix="insn_count.") as tmp:
        fifo = os.path.join(tmp, "log")
        os.mkfifo(fifo)
        # Ours to read, opened before qemu writes. The spare writer keeps the FIFO open until
        # qemu has exited, so a qemu that fails before it opens the log still ends the read.
        rfd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        wfd = os.open(fifo, os.O_WRONLY)
        os.set_blocking(rfd, True)
        output = os.path.join(tmp, "output")
        with open(output, "w+") as out:
            cmd = list(qemu) + (["-cpu", cpu] if cpu else []) + \
                  ["-d", "in_asm,exec,nochain", "-D", fifo] + list(program)
            proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, env=env)

            def close_when_done():
                proc.wait()
                os.close(wfd)

            threading.Thread(target=close_when_done, daemon=True).start()
            total = 0
            size = {}  # block address -> instructions of its latest translation
            block, start = None, None
            with os.fdopen(rfd, errors="replace") as log:
                for line in log:
                    if block is not None:
                        if line.startswith("0x"):
                            if start is None:
                                start = int(line[2:line.index(":")], 16)
                            block += 1
                        elif not line.strip():
                            if start is not None:
                                size[start] = block
                            block = None
                    elif line.startswith("Trace "):
                        # Trace N: HOST [CS_BASE/PC/FLAGS/CFLAGS] SYMBOL
                        pc = line[line.index("[") + 1:].split("/", 2)[1]
                        total += size.get(int(pc, 16), 0)
                    elif line.startswith("IN:"):
                        block, start = 0, None
            proc.wait()
            out.seek(0)
            return total, proc.returncode, out.read()


def main():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    ap.add_argument("--cpu")
    ap.add_argument("cmd", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    cmd = a.cmd[1:] if a.cmd[:1] == ["--"] else a.cmd
    # QEMU... PROGRAM ARGS: the program is the first word after qemu's own options.
    i = next((i for i, w in enumerate(cmd) if os.path.basename(w).startswith("qemu-")), None)
    if i is None or len(cmd) < i + 2:
        ap.error("give a qemu command and a program")
    j = i + 1
    while j < len(cmd) and cmd[j].startswith("-"):
        j += 2 if cmd[j] in ("-L", "-cpu", "-E", "-U") else 1
    total, rc, text = count(cmd[:j], cmd[j:], a.cpu)
    sys.stdout.write(text)
    print(f"{total} instructions executed (exit status {rc})")
    return rc


if __name__ == "__main__":
    sys.exit(main())
