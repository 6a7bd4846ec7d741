#!/usr/bin/env bash
# build_dist.sh SOURCE_DIR OUT_DIR [ARM64_ROOT]: the Python package's sdist and wheels, into
# OUT_DIR (which is created; earlier libcryptor files in it are replaced):
#   - the sdist, built with Debian's python3 from a copy of the folders the package is made of;
#   - the x86_64 wheel and, given ARM64_ROOT (tools/fetch_arm64_python.sh), the aarch64 wheel,
#     each built from that sdist as a user's pip would, the aarch64 one with Debian's
#     aarch64-linux-gnu gcc against the root's pyconfig.h. Both are abi3 wheels for CPython 3.11
#     and later, carry the factory default key (the build-time key's variables are unset) and
#     get the manylinux tag of what their extension links (tools/manylinux.py).
# Nothing of SOURCE_DIR is written.
set -eu
src=$(cd "$1" && pwd) out=$2 arm64_root=${3:-}
python=/usr/bin/python3
here=$src/python/tools
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$out" "$dir/src" "$dir/sdist" "$dir/raw"

tar -C "$src" --exclude=python/build --exclude=python/dist --exclude=python/core \
    --exclude='*.egg-info' --exclude=__pycache__ --exclude=.pytest_cache \
    -cf - CMakeLists.txt base capi cryptor digest include tea python | tar -C "$dir/src" -xf -
(cd "$dir/src/python" && "$python" -m build --sdist --no-isolation --outdir "$dir/sdist") \
  > "$dir/sdist.log" 2>&1 || { cat "$dir/sdist.log"; echo "build_dist: the sdist did not build"; exit 1; }
sdist=$(ls "$dir"/sdist/libcryptor-*.tar.gz)

# wheel ARCH ENV...: a wheel built from the unpacked sdist with ENV set.
wheel() {
  arch=$1
  shift
  mkdir "$dir/$arch"
  tar -C "$dir/$arch" -xzf "$sdist"
  (cd "$dir/$arch"/libcryptor-*/ &&
   env -u LIBCRYPTOR_DEFAULT_KEY -u LIBCRYPTOR_DEFAULT_KEY_HEX -u LIBCRYPTOR_STRIP \
       LIBCRYPTOR_WERROR=1 "$@" "$python" -m build --wheel --no-isolation --outdir "$dir/raw/$arch") \
    > "$dir/$arch.log" 2>&1 || { cat "$dir/$arch.log"; echo "build_dist: the $arch wheel did not build"; exit 1; }
}
wheel x86_64
if [ -n "$arm64_root" ]; then
  wheel aarch64 CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++ \
    LDSHARED="aarch64-linux-gnu-gcc -shared" AR=aarch64-linux-gnu-gcc-ar \
    CFLAGS="-I$(cd "$arm64_root" && pwd)/usr/include"
fi

rm -f "$out"/libcryptor-*.tar.gz "$out"/libcryptor-*.whl
cp "$sdist" "$out/"
for w in "$dir"/raw/*/*.whl; do "$python" "$here/manylinux.py" retag "$w" "$out" > /dev/null; done
ls "$out"/libcryptor-*
