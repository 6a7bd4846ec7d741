#!/usr/bin/env bash
# check_asan.sh SOURCE_DIR PYTHON [VECTORS]: the Python package's suite against its extension
# built with ASan and UBSan: the package installed with pip from a copy of the tree into a venv of
# PYTHON (with the system's site packages, for pytest), the sanitizers' runtimes preloaded into
# the interpreter, which is not built with them. Leak checks are off: the interpreter keeps
# objects alive until exit on purpose. Nothing of SOURCE_DIR is written.
set -eu
src=$1 python=$2 vectors=${3:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/src" "$dir/tmp"
tar -C "$src" --exclude=python/build --exclude=python/dist --exclude=python/core \
    --exclude='*.egg-info' --exclude=__pycache__ --exclude=.pytest_cache \
    -cf - CMakeLists.txt base capi cryptor digest include tea python | tar -C "$dir/src" -xf -
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
"$python" -m venv --system-site-packages "$dir/venv"
env TMPDIR="$dir/tmp" PIP_DISABLE_PIP_VERSION_CHECK=1 LIBCRYPTOR_WERROR=1 LIBCRYPTOR_STRIP=0 \
    CFLAGS="$sanitize" LDFLAGS="$sanitize" \
  "$dir/venv/bin/pip" install --no-build-isolation --no-deps --no-index --no-cache-dir "$dir/src/python" \
  > "$dir/install.log" 2>&1 || { cat "$dir/install.log"; echo "FAIL: pip did not install the package"; exit 1; }
extension=$(ls "$dir"/venv/lib/python3*/site-packages/libcryptor/_libcryptor*.so)
objdump -p "$extension" | grep -q 'NEEDED.*libasan' || { echo "FAIL: $extension is not built with ASan"; exit 1; }
cp -r "$dir/src/python/tests" "$dir/src/python/examples" "$dir/"
rm -rf "$dir/src"
preload="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
cd "$dir/tests"
env LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 PYTHONDONTWRITEBYTECODE=1 TMPDIR="$dir/tmp" \
    ${vectors:+LIBCRYPTOR_VECTORS="$vectors"} \
  "$dir/venv/bin/python" -m pytest -p no:cacheprovider -q -rs .
