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

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
COPY = os.path.join(HERE, "core")
REPO = os.path.dirname(HERE)
FACTORY_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"

# The C API and the core's sources, by their paths in the repository.
SOURCES = [
    "capi/libcryptor.cc",
    "cryptor/cryptor.cc",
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
CXXFLAGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
            "-fvisibility-inlines-hidden", "-O3", "-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=2"]
LDFLAGS = ["-Wl,--as-needed", "-Wl,-z,relro", "-Wl,-z,now", "-Wl,-z,noexecstack"]


def file_flags(compiler):
    """The flags of single files, as digest/CMakeLists.txt gives them: gcc's
    first scheduling pass stays off for SHA-256, and for the ARMv8 SHA block
    functions on 32-bit ARM (which carry their target in attributes)."""
    machine = platform.machine().lower()
    gcc = "clang" not in os.path.basename(compiler[0])
    flags = {}
    if gcc:
        flags["digest/sha256.cc"] = ["-fno-schedule-insns"]
        if machine.startswith("arm"):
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


def check_version(root, version):
    """In the repository, the package's version must be the library's."""
    if root != REPO:
        return
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(libcryptor VERSION ([0-9.]+)", f.read())
    if m and m.group(1) != version:
        raise SystemExit(f"setup.py: pyproject.toml says version {version}, the library "
                         f"{m.group(1)}")


class BuildExt(build_ext):
    """Compiles the core from its root, with the default key's source generated
    into the build folder and the per-file flags of the library's build."""

    def finalize_options(self):
        super().finalize_options()
        if self.parallel is None:
            self.parallel = min(4, os.cpu_count() or 1)

    def build_extensions(self):
        root = core_root()
        check_version(root, self.distribution.get_version())
        if root == REPO:
            # Compiled from a copy in the build folder, so that the objects stay
            # in it too (setuptools names them after the sources' paths).
            copy = os.path.join(self.build_temp, "core")
            for name in core_files(root):
                os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
                shutil.copy2(os.path.join(root, name), os.path.join(copy, name))
            root = copy
        gen = os.path.join(self.build_temp, "generated")
        os.makedirs(gen, exist_ok=True)
        key = default_key()
        with open(os.path.join(root, TEMPLATE), encoding="utf-8") as f:
            template = f.read()
        source = (template.replace("@key_array@", "".join(f"0x{b:02x}, " for b in key))
                  .replace("@key_len@", str(len(key))))
        key_source = os.path.join(gen, "default_key.cc")
        write_if_changed(key_source, source)

        werror = ["-Werror"] if os.environ.get("LIBCRYPTOR_WERROR") == "1" else []
        for ext in self.extensions:
            ext.sources = ([os.path.relpath(p, HERE) for p in ext.sources] +
                           [os.path.relpath(os.path.join(root, s), HERE) for s in SOURCES] +
                           [os.path.relpath(key_source, HERE)])
            ext.include_dirs = [root, os.path.join(root, "include")]
            ext.define_macros = [("CRYPTOR_VERSION", f'"{self.distribution.get_version()}"')]
            ext.extra_compile_args = CXXFLAGS + WARNINGS + werror
            ext.extra_link_args = LDFLAGS + [
                "-Wl,--version-script=" + os.path.join(HERE, "ext", "exports.map")]
            ext.depends = [os.path.join(root, f) for f in core_files(root)]

        flags = {os.path.normpath(os.path.join(root, k)): v
                 for k, v in file_flags(self.compiler.compiler_so).items()}
        compile_one = self.compiler._compile

        def compile_with_file_flags(obj, src, ext, cc_args, extra_postargs, pp_opts):
            extra = flags.get(os.path.normpath(os.path.join(HERE, src)), [])
            compile_one(obj, src, ext, cc_args, list(extra_postargs) + extra, pp_opts)

        self.compiler._compile = compile_with_file_flags
        super().build_extensions()


class Sdist(sdist):
    """Puts the core's files into the tarball's core/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        root = core_root()
        for name in core_files(root):
            target = os.path.join(base_dir, "core", name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(root, name), target)


# The package's layout is given here, not in pyproject.toml, where setuptools
# 66 still calls it a beta.
setup(
    package_dir={"": "src"},
    packages=["libcryptor"],
    package_data={"libcryptor": ["py.typed", "*.pyi"]},
    zip_safe=False,
    ext_modules=[Extension("libcryptor._libcryptor", sources=["ext/_libcryptor.cc"],
                           language="c++")],
    cmdclass={"build_ext": BuildExt, "sdist": Sdist},
)
