#!/usr/bin/env bash
# check_package.sh SOURCE_DIR PYTHON MODE [VECTORS]: builds the Python package as a user does and
# runs its suite against the installed copy. From a copy of the folders the package is made of (so
# nothing of SOURCE_DIR is written): the sdist with `python -m build --sdist --no-isolation`; then,
# with the copy gone, the tarball installed with pip (offline, no isolation) into a fresh venv with
# the system's site packages; then pytest from that venv over the tests the tarball carries.
# MODE is the build-time default key: factory (none set), text (LIBCRYPTOR_DEFAULT_KEY) or hex
# (LIBCRYPTOR_DEFAULT_KEY_HEX, beside a text that it must win over). VECTORS, when given, is the
# conformance file.
set -eu
src=$1 python=$2 mode=$3 vectors=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/src" "$dir/dist" "$dir/tmp" "$dir/run"

key_env=()
case $mode in
  factory) expected=$(printf '%s' 'KQW!~+=!+~ZUVZ)?-P]{]' | od -An -v -tx1 | tr -d ' \n') ;;
  text)
    # 9 characters, each special to a shell, C or a hex parser.
    key='a;"\$ {x}'
    key_env=("LIBCRYPTOR_DEFAULT_KEY=$key")
    expected=$(printf '%s' "$key" | od -An -v -tx1 | tr -d ' \n') ;;
  hex)
    # 20 bytes, zero and 0xff among them: hashed by the key derivation.
    expected=00ff7f80c3112233445566778899aabbccddeeff
    key_env=("LIBCRYPTOR_DEFAULT_KEY_HEX=$expected" "LIBCRYPTOR_DEFAULT_KEY=not this one") ;;
  *) echo "check_package.sh: unknown mode $mode"; exit 2 ;;
esac

tar -C "$src" --exclude=python/build --exclude=python/dist --exclude=python/core \
    --exclude='*.egg-info' --exclude=__pycache__ --exclude=.pytest_cache \
    -cf - CMakeLists.txt base capi cryptor digest include tea python | tar -C "$dir/src" -xf -
(cd "$dir/src/python" && "$python" -m build --sdist --no-isolation --outdir "$dir/dist") \
  > "$dir/sdist.log" 2>&1 || { cat "$dir/sdist.log"; echo "FAIL: the sdist did not build"; exit 1; }
rm -rf "$dir/src"
sdist=$(ls "$dir"/dist/libcryptor-*.tar.gz)

"$python" -m venv --system-site-packages "$dir/venv"
env TMPDIR="$dir/tmp" PIP_DISABLE_PIP_VERSION_CHECK=1 LIBCRYPTOR_WERROR=1 "${key_env[@]}" \
  "$dir/venv/bin/pip" install --no-build-isolation --no-deps --no-index --no-cache-dir "$sdist" \
  > "$dir/install.log" 2>&1 || { cat "$dir/install.log"; echo "FAIL: pip did not install $sdist"; exit 1; }

tar -C "$dir/run" -xzf "$sdist"
cd "$dir/run"/libcryptor-*/
installed=$("$dir/venv/bin/python" -c 'import libcryptor; print(libcryptor.__file__)')
case $installed in
  "$dir/venv/"*) ;;
  *) echo "FAIL: libcryptor was imported from $installed, not from the venv"; exit 1 ;;
esac
env PYTHONDONTWRITEBYTECODE=1 LIBCRYPTOR_TEST_DEFAULT_KEY_HEX="$expected" \
  ${vectors:+LIBCRYPTOR_VECTORS="$vectors"} \
  "$dir/venv/bin/python" -m pytest -p no:cacheprovider -q -rs tests
