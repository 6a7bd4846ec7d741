"""Builds the extension libcryptor._libcryptor: ext/_libcryptor.cc over the C
API (capi/, include/) and the core it calls (base/, digest/, tea/, cryptor/),
all compiled into the one module, with the default key chosen at build time.

Where the core comes from: an sdist carries a copy in core/, which is used
when it is there; otherwise this folder sits in the repository and the core
is the repository's. `sdist` copies the repository's core into the tarball,
so the tarball builds alone.

The default key, the key of a None key (the C API's null key), as for the
library's CMake build:
  LIBCRYPTOR_DEFAULT_KEY      the key's text (its bytes as the environment
                              holds them); set but empty, the empty key
  LIBCRYPTOR_DEFAULT_KEY_HEX  any bytes, two hex digits each; wins when set
                              and not empty
Neither set: the factory key, the text KQW!~+=!+~ZUVZ)?-P]{]
LIBCRYPTOR_WERROR=1 turns the compiler's warnings into errors.
"""
import os
import platform
import re
import shutil
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_clib import build_clib
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
COPY = os.path.join(HERE, "core")
REPO = os.path.dirname(HERE)
FACTORY_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"

# The C API and the core's sources, by their paths in the repository.
SOURCES = [
    "capi/libcryptor.cc",
    "cryptor/cryptor.cc",
    "cryptor/cryptor_batch.cc",
    "cryptor/xxtea_lanes_avx2.cc",
    "cryptor/xxtea_lanes_avx512.cc",
    "cryptor/xxtea_lanes_neon.cc",
    "digest/cpu_features.cc",
    "digest/crc32.cc",
    "digest/crc32_arm.cc",
    "digest/crc32_x86.cc",
    "digest/hmac.cc",
    "digest/md5.cc",
    "digest/sha1.cc",
    "digest/sha256.cc",
    "digest/sha_arm.cc",
    "digest/sha_x86.cc",
    "tea/tea.cc",
    "tea/tea_framed.cc",
]
# The folders whose headers those include, and the default key's template.
HEADER_DIRS = ["base", "cryptor", "digest", "include", "tea"]
TEMPLATE = "cryptor/default_key.cc.in"

WARNINGS = ["-Wall", "-Wextra", "-Wconversion", "-Wsign-conversion", "-Wshadow"]
# The library's flags: C++20 without exceptions or RTTI, hidden symbols,
# optimised as its Release build, libc calls checked against known sizes.
# Python's own flags add -fwrapv, which the library's build does not use: with
# it, gcc 12 no longer sees that a signed loop index stays in range and warns
# of an overflow that cannot happen.
CXXFLAGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
            "-fvisibility-inlines-hidden", "-O3", "-fno-wrapv", "-U_FORTIFY_SOURCE",
            "-D_FORTIFY_SOURCE=2"]
# Linked as the library is, and stripped: a wheel carries no debug info.
# LIBCRYPTOR_STRIP=0 keeps the symbols (for a debugger or a sanitizer's report).
LDFLAGS = ["-Wl,--as-needed", "-Wl,-z,relro", "-Wl,-z,now", "-Wl,-z,noexecstack"]
if os.environ.get("LIBCRYPTOR_STRIP") != "0":
    LDFLAGS.append("-s")
# The extension uses the limited API of 3.11, whose buffer protocol it needs:
# one binary (abi3) for CPython 3.11 and later.
LIMITED_API = ("Py_LIMITED_API", "0x030B0000")

ROOT = COPY if os.path.isdir(COPY) else os.path.join(HERE, "build", "core")
GENERATED = os.path.join(HERE, "build", "generated")
KEY_SOURCE = os.path.join(GENERATED, "default_key.cc")


def compiler_is_gcc():
    """Whether the C compiler distutils will call is gcc (CC, else Python's own)."""
    cc = os.environ.get("CC") or sysconfig.get_config_var("CC") or "cc"
    return "clang" not in os.path.basename(cc.split()[0])


def file_flags():
    """The sources that take flags of their own, as digest/CMakeLists.txt gives
    them: gcc's first scheduling pass stays off for SHA-256, and for the ARMv8
    SHA block functions on 32-bit ARM (which carry their target in attributes)."""
    if not compiler_is_gcc():
        return {"digest/sha256.cc": []}  # a library still, so that build_clib runs
    flags = {"digest/sha256.cc": ["-fno-schedule-insns"]}
    if platform.machine().lower().startswith("arm"):
        flags["digest/sha_arm.cc"] = ["-fno-schedule-insns"]
    return flags


def core_root():
    """The folder holding base/, digest/, ...: the sdist's copy, else the repository."""
    if os.path.isdir(COPY):
        return COPY
    if os.path.isfile(os.path.join(REPO, "capi", "libcryptor.cc")):
        return REPO
    raise SystemExit("setup.py: no core/ copy here and no libcryptor repository above")


def core_files(root):
    """Every file of the core the build reads, relative to root."""
    files = list(SOURCES) + [TEMPLATE]
    for d in HEADER_DIRS:
        files += [f"{d}/{n}" for n in sorted(os.listdir(os.path.join(root, d))) if n.endswith(".h")]
    return files


def default_key():
    """The build-time default key's bytes, from the environment."""
    hex_text = os.environ.get("LIBCRYPTOR_DEFAULT_KEY_HEX", "")
    if hex_text:
        if not re.fullmatch(r"([0-9a-fA-F]{2})+", hex_text):
            raise SystemExit("setup.py: LIBCRYPTOR_DEFAULT_KEY_HEX must be hex digits, two per "
                             "byte, without separators")
        return bytes.fromhex(hex_text)
    text = os.environb.get(b"LIBCRYPTOR_DEFAULT_KEY")
    return FACTORY_KEY if text is None else text


def write_if_changed(path, text):
    """Writes text to path unless it holds it already, so an unchanged key
    rebuilds nothing."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def version():
    with open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8") as f:
        return re.search(r'^version = "([^"]+)"', f.read(), re.M).group(1)


def check_version(root, package_version):
    """In the repository, the package's version must be the library's."""
    if root != REPO:
        return
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(libcryptor VERSION ([0-9.]+)", f.read())
    if m and m.group(1) != package_version:
        raise SystemExit(f"setup.py: pyproject.toml says version {package_version}, the library "
                         f"{m.group(1)}")


def rel(path):
    return os.path.relpath(path, HERE)


class BuildClib(build_clib):
    """Puts the core where the build reads it, then compiles the sources that
    take flags of their own into a static library the extension links.

    In the repository the core is copied into build/core, so that every
    object stays in build/ too (setuptools names objects after their
    sources' paths); the default key's source is generated into
    build/generated. build_clib runs before build_ext in every build."""

    def run(self):
        root = core_root()
        check_version(root, self.distribution.get_version())
        if root == REPO:
            for name in core_files(root):
                target = os.path.join(ROOT, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                if not os.path.exists(target) or os.path.getmtime(target) != os.path.getmtime(
                        os.path.join(root, name)):
                    shutil.copy2(os.path.join(root, name), target)
        os.makedirs(GENERATED, exist_ok=True)
        key = default_key()
        with open(os.path.join(ROOT, TEMPLATE), encoding="utf-8") as f:
            template = f.read()
        write_if_changed(KEY_SOURCE,
                         template.replace("@key_array@", "".join(f"0x{b:02x}, " for b in key))
                         .replace("@key_len@", str(len(key))))
        super().run()


class Sdist(sdist):
    """Puts the core's files into the tarball's core/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        root = core_root()
        for name in core_files(root):
            target = os.path.join(base_dir, "core", name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(root, name), target)


WERROR = ["-Werror"] if os.environ.get("LIBCRYPTOR_WERROR") == "1" else []
INCLUDES = [rel(ROOT), rel(os.path.join(ROOT, "include"))]
FLAGGED = file_flags()
DEPENDS = [rel(os.path.join(ROOT, f)) for f in core_files(core_root())]
VERSION_MACRO = ("CRYPTOR_VERSION", f'"{version()}"')
# One static library per source with flags of its own: build_clib gives each
# library its flags, and GNU ld takes what the extension's objects need from
# them, so the order of the libraries does not matter.
LIBRARIES = [(f"cryptor_{os.path.splitext(os.path.basename(src))[0]}",
              {"sources": [rel(os.path.join(ROOT, src))], "include_dirs": INCLUDES,
               "macros": [VERSION_MACRO], "cflags": CXXFLAGS + WARNINGS + WERROR + extra,
               "obj_deps": {"": DEPENDS}})
             for src, extra in sorted(FLAGGED.items())]

# The package's layout is given here, not in pyproject.toml, where setuptools
# 66 still calls it a beta.
setup(
    package_dir={"": "src"},
    packages=["libcryptor"],
    package_data={"libcryptor": ["py.typed", "*.pyi"]},
    zip_safe=False,
    libraries=LIBRARIES,
    ext_modules=[Extension(
        "libcryptor._libcryptor",
        sources=(["ext/_libcryptor.cc"] +
                 [rel(os.path.join(ROOT, s)) for s in SOURCES if s not in FLAGGED] +
                 [rel(KEY_SOURCE)]),
        include_dirs=INCLUDES,
        define_macros=[LIMITED_API, VERSION_MACRO],
        extra_compile_args=CXXFLAGS + WARNINGS + WERROR,
        extra_link_args=LDFLAGS + ["-Wl,--version-script=" + os.path.join(HERE, "ext",
                                                                          "exports.map")],
        depends=DEPENDS,
        language="c++",
        py_limited_api=True,
    )],
    cmdclass={"build_clib": BuildClib, "sdist": Sdist},
)
