"""What a CMake build folder was built with, for the reports of `make bench`."""
import glob, os, re, subprocess


def cache(build, key):
    """The value of KEY in BUILD/CMakeCache.txt, or ''."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def first_line(cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        return ""


def compiler(build):
    """{'version': the C++ compiler's first --version line, 'flags': what the library's objects
    were compiled with (clang's --target from the toolchain file) and the link flags}."""
    path, target, flags = "", "", ""
    for f in glob.glob(os.path.join(build, "CMakeFiles", "*", "CMakeCXXCompiler.cmake")):
        m = re.search(r'^set\(CMAKE_CXX_COMPILER "([^"]+)"\)', open(f).read(), re.M)
        path = m.group(1) if m else path
    toolchain = cache(build, "CMAKE_TOOLCHAIN_FILE")
    if toolchain and os.path.exists(toolchain):
        m = re.search(r"set\(CMAKE_CXX_COMPILER_TARGET (\S+)\)", open(toolchain).read())
        target = "--target=" + m.group(1) if m else ""
    make = os.path.join(build, "cryptor", "CMakeFiles", "cryptor_cipher.dir", "flags.make")
    if os.path.exists(make):
        m = re.search(r"^CXX_FLAGS = (.*)$", open(make).read(), re.M)
        flags = m.group(1).strip() if m else ""
    return {"version": first_line([path, "--version"]) if path else "",
            "flags": " ".join(f for f in (target, flags, cache(build, "CMAKE_EXE_LINKER_FLAGS")) if f)}
