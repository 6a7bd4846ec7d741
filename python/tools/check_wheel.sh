#!/usr/bin/env bash
# check_wheel.sh DIST_DIR ARCH INTERPRETER TESTS [VECTORS]: installs the ARCH wheel of DIST_DIR
# (tools/build_dist.sh) as a user without a compiler would, or with ARCH `sdist` its sdist as the
# README says for a plain venv, and runs the package's suite (the folder TESTS, copied first)
# against it. Exit 77 (skipped) when INTERPRETER is absent.
#   x86_64:  INTERPRETER is a python3 (3.11 or later). A fresh venv of it (no system site
#            packages), `pip install --no-index` of the wheel, with a PATH that holds the venv
#            and nm but no cc, gcc, g++ or clang.
#   sdist:   INTERPRETER is a python3 whose venv holds setuptools 61 or later (3.11's does).
#            `pip install --no-build-isolation --no-index` of the sdist into a fresh venv, with
#            the PATH as it is (the build needs a C++ compiler); build_backend.py makes the wheel
#            where the venv has no `wheel` package.
#   aarch64: INTERPRETER is the arm64 root of tools/fetch_arm64_python.sh. The wheel is unzipped
#            into a folder on PYTHONPATH (pip under qemu takes longer than the suite) and the
#            root's python3.11 runs under qemu-aarch64.
# Either way the extension must be the stripped abi3 build, and pytest is Debian's (pure Python,
# taken from /usr/lib/python3/dist-packages, which serves 3.11 to 3.13).
set -eu
wheels=$1 arch=$2 interpreter=$3 tests=$4 vectors=${5:+$(realpath "$5")}
[ -e "$interpreter" ] || { echo "SKIP: no $interpreter"; exit 77; }
if [ "$arch" = sdist ]; then
  wheel=$(ls "$wheels"/libcryptor-*.tar.gz)
else
  wheel=$(ls "$wheels"/libcryptor-*-cp311-abi3-manylinux_*_"$arch".whl)
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin" "$dir/pytest" "$dir/tmp"
ln -s "$(command -v nm)" "$dir/bin/nm"
for name in pytest _pytest pluggy iniconfig packaging attr attrs py py.py; do
  [ -e "/usr/lib/python3/dist-packages/$name" ] && ln -s "/usr/lib/python3/dist-packages/$name" "$dir/pytest/"
done
cp -r "$tests" "$dir/tests"
[ -d "$tests/../examples" ] && cp -r "$tests/../examples" "$dir/examples"  # the suite's jobs

run_env=(env PATH="$dir/venv/bin:$dir/bin" TMPDIR="$dir/tmp" PYTHONDONTWRITEBYTECODE=1
         PIP_DISABLE_PIP_VERSION_CHECK=1 ${vectors:+LIBCRYPTOR_VECTORS="$vectors"})
case $arch in
  x86_64)
    "$interpreter" -m venv "$dir/venv"
    for compiler in cc gcc g++ c++ clang; do
      if "${run_env[@]}" sh -c "command -v $compiler" > /dev/null; then
        echo "FAIL: $compiler is on the test's PATH"; exit 1
      fi
    done
    "${run_env[@]}" "$dir/venv/bin/pip" install --no-index --no-deps --no-cache-dir "$wheel" \
      > "$dir/install.log" 2>&1 || { cat "$dir/install.log"; echo "FAIL: pip did not install $wheel"; exit 1; }
    python=("$dir/venv/bin/python")
    ;;
  sdist)
    "$interpreter" -m venv "$dir/venv"
    env TMPDIR="$dir/tmp" PIP_DISABLE_PIP_VERSION_CHECK=1 \
      "$dir/venv/bin/pip" install --no-build-isolation --no-index --no-deps --no-cache-dir "$wheel" \
      > "$dir/install.log" 2>&1 || { cat "$dir/install.log"; echo "FAIL: pip did not install $wheel"; exit 1; }
    python=("$dir/venv/bin/python")
    ;;
  aarch64)
    qemu=$(command -v qemu-aarch64) || { echo "SKIP: no qemu-aarch64"; exit 77; }
    root=$(cd "$interpreter" && pwd)
    "$interpreter/usr/bin/python3.11" -V > /dev/null 2>&1 && { echo "FAIL: the arm64 python runs natively"; exit 1; }
    mkdir "$dir/site"
    /usr/bin/python3 -m zipfile -e "$wheel" "$dir/site"
    python=("$qemu" -L "$root" "$root/usr/bin/python3.11")
    run_env+=(PYTHONPATH="$dir/site" LIBCRYPTOR_TEST_EMULATED=1 LIBCRYPTOR_TEST_PYTHON="${python[*]}")
    ;;
  *) echo "check_wheel.sh: unknown architecture $arch"; exit 2 ;;
esac

extension=$("${run_env[@]}" "${python[@]}" -c 'import libcryptor; print(libcryptor._libcryptor.__file__)')
case $extension in
  "$dir"/*/_libcryptor.abi3.so) ;;
  *) echo "FAIL: libcryptor's extension is $extension, not the wheel's abi3 build"; exit 1 ;;
esac
if objdump -h "$extension" | grep -q '\.debug_'; then echo "FAIL: the extension has debug info"; exit 1; fi
nm "$extension" 2>&1 | grep -q 'no symbols' || { echo "FAIL: the extension is not stripped"; exit 1; }

cd "$dir/tests"
pypath=$dir/pytest
[ "$arch" = aarch64 ] && pypath=$dir/site:$pypath
"${run_env[@]}" PYTHONPATH="$pypath" "${python[@]}" -m pytest -p no:cacheprovider \
  -W ignore::DeprecationWarning -q -rs .
