#!/usr/bin/env python3
"""manylinux.py: the manylinux platform tag of the extension, from what it links.

  manylinux.py tag EXTENSION          prints the tag (manylinux_2_27_x86_64, ...)
  manylinux.py retag WHEEL OUTDIR     writes WHEEL into OUTDIR under that tag, its WHEEL
                                      file's Tag lines and its RECORD rewritten to match

The rule is auditwheel's (its policy table, for glibc): the extension may need only the
libraries in ALLOWED, and its tag is the oldest policy whose glibc has every GLIBC_ symbol
version the extension references. `objdump -T` lists those versions and `objdump -p` the
needed libraries; binutils' objdump reads both from an ELF file of any architecture. Anything
else (another library, another version namespace such as GLIBCXX_, GLIBC_PRIVATE, a glibc
newer than the newest policy) is refused: the extension would not run where its tag says.
"""
import base64
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

# auditwheel's manylinux policies for glibc, oldest first: (glibc major, minor). Each allows the
# symbol versions GLIBC_2.0 up to its own. manylinux_2_17 is also manylinux2014.
POLICIES = [(2, 17), (2, 24), (2, 27), (2, 28), (2, 31), (2, 34), (2, 35), (2, 36)]
LEGACY = {(2, 17): "manylinux2014"}
# The libraries the extension may need. auditwheel allows a longer list (libstdc++, libgcc_s
# and X11's among them); the extension is C++ without its runtime and needs only libc, and on
# AArch64 glibc's dynamic loader, which holds the stack protector's guard (__stack_chk_guard).
ALLOWED = {"libc.so.6", "libm.so.6", "libpthread.so.0", "ld-linux-x86-64.so.2",
           "ld-linux-aarch64.so.1"}
# ELF e_machine values of the architectures wheels are built for.
MACHINES = {62: "x86_64", 183: "aarch64"}


class Refused(Exception):
    pass


def architecture(path):
    with open(path, "rb") as f:
        head = f.read(20)
    if head[:4] != b"\x7fELF" or head[5] != 1:  # little-endian ELF only
        raise Refused(f"{path}: not a little-endian ELF file")
    machine = int.from_bytes(head[18:20], "little")
    if machine not in MACHINES:
        raise Refused(f"{path}: ELF machine {machine} has no manylinux policy here")
    return MACHINES[machine]


def objdump(flag, path):
    return subprocess.run([os.environ.get("OBJDUMP", "objdump"), flag, path], check=True,
                          capture_output=True, text=True).stdout


def tag_of(headers, arch):
    """The tag of an extension given its `objdump -p` (its dynamic section and its version
    references)."""
    needed = re.findall(r"^\s*NEEDED\s+(\S+)", headers, re.M)
    extra = sorted(set(needed) - ALLOWED)
    if extra:
        raise Refused(f"needs {', '.join(extra)}; only {', '.join(sorted(ALLOWED))} may be needed")
    references = headers.split("Version References:", 1)[1] if "Version References:" in headers \
        else ""
    glibc = []
    for v in sorted(set(re.findall(r"^\s*0x[0-9a-f]+\s+0x[0-9a-f]+\s+\d+\s+(\S+)", references,
                                   re.M))):
        m = re.fullmatch(r"GLIBC_([0-9]+)\.([0-9]+)(?:\.[0-9]+)?", v)
        if not m:
            raise Refused(f"references symbol version {v}, which no manylinux policy allows")
        glibc.append((int(m.group(1)), int(m.group(2))))
    newest = max(glibc, default=(2, 0))
    for policy in POLICIES:
        if newest <= policy:
            tag = f"manylinux_{policy[0]}_{policy[1]}_{arch}"
            return f"{tag}.{LEGACY[policy]}_{arch}" if policy in LEGACY else tag
    raise Refused(f"references GLIBC_{newest[0]}.{newest[1]}, newer than every policy")


def tag(path):
    return tag_of(objdump("-p", path), architecture(path))


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def retag(wheel, outdir):
    """Writes a copy of wheel into outdir under its extension's tag; returns its path."""
    name, version, python, abi, _platform = os.path.basename(wheel)[:-4].split("-")
    with zipfile.ZipFile(wheel) as z:
        members = [(info, z.read(info)) for info in z.infolist()]
    extensions = [(i, d) for i, d in members if i.filename.endswith(".so")]
    if len(extensions) != 1:
        raise Refused(f"{wheel}: expected one extension, found {len(extensions)}")
    with tempfile.TemporaryDirectory() as tmp:
        ext = os.path.join(tmp, "extension.so")
        with open(ext, "wb") as f:
            f.write(extensions[0][1])
        platform = tag(ext)
    dist_info = f"{name}-{version}.dist-info"
    out = os.path.join(outdir, f"{name}-{version}-{python}-{abi}-{platform}.whl")
    records = []
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in members:
            if info.filename == f"{dist_info}/RECORD":
                continue
            if info.filename == f"{dist_info}/WHEEL":
                lines = [l for l in data.decode().splitlines() if not l.startswith("Tag: ")]
                lines += [f"Tag: {python}-{abi}-{p}" for p in platform.split(".")]
                data = ("\n".join(lines) + "\n").encode()
            z.writestr(info, data)
            records.append(record_line(info.filename, data))
        records.append(f"{dist_info}/RECORD,,")
        z.writestr(f"{dist_info}/RECORD", "\n".join(records) + "\n")
    return out


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "tag":
            print(tag(argv[2]))
        elif len(argv) == 4 and argv[1] == "retag":
            print(retag(argv[2], argv[3]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Refused as e:
        print(f"manylinux.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
