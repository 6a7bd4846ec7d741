#!/usr/bin/env bash
# check_c_only.sh CMAKE CTEST SOURCE_DIR WORK CC CXX: configures SOURCE_DIR
# with -DCRYPTOR_CAPI_ONLY=ON in WORK/build with every package the rest of
# the project looks for made unfindable (a JDK, GoogleTest, CLI11, OpenSSL,
# zlib, Python, Google Benchmark), builds and installs it into WORK/prefix,
# and checks that exactly the C API's files land there. Then a C99 program
# (installed.c) is built through pkg-config against the shared library (found
# at run time through the rpath of pkg-config's libdir) and against the
# archive in an otherwise dynamic program, which must bind at load; and the
# find_package consumer project builds it against the package's two targets.
set -u
cmake=$1 ctest=$2 source=$3 work=$4 cc=$5 cxx=$6
here=$(cd "$(dirname "$0")" && pwd)
program=$here/installed.c
status=0

rm -rf "$work"
mkdir -p "$work"
unfindable=()
for p in Java JNI GTest CLI11 OpenSSL ZLIB Python3 benchmark nlohmann_json; do
  unfindable+=("-DCMAKE_DISABLE_FIND_PACKAGE_$p=ON")
done
{
  "$cmake" -S "$source" -B "$work/build" -DCRYPTOR_CAPI_ONLY=ON -DCRYPTOR_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_INSTALL_LIBDIR=lib "${unfindable[@]}" \
    && "$cmake" --build "$work/build" -j2 \
    && "$cmake" --install "$work/build" --prefix "$work/prefix"
} > "$work/log" 2>&1 || {
  cat "$work/log"
  exit 1
}
# No program of the rest was looked for either (help2man, node, python3).
if grep -E '^CRYPTOR_(HELP2MAN|NODE|NPM|SYSTEM_PYTHON|VALGRIND)' "$work/build/CMakeCache.txt"; then
  echo "the C API's build looked for the programs above"
  status=1
fi

expected="include/libcryptor.h
lib/cmake/libcryptor/libcryptorConfig.cmake
lib/cmake/libcryptor/libcryptorConfigVersion.cmake
lib/cmake/libcryptor/libcryptorTargets-release.cmake
lib/cmake/libcryptor/libcryptorTargets.cmake
lib/libcryptor-c.a
lib/libcryptor-c.so
lib/libcryptor-c.so.2
lib/libcryptor-c.so.2.0.0
lib/pkgconfig/libcryptor-c.pc"
installed=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$installed" != "$expected" ]; then
  echo "installed files differ from the C API's (< expected, > installed):"
  diff <(echo "$expected") <(echo "$installed")
  status=1
fi

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
c_strict=(-std=c99 -pedantic -Wall -Wextra -Werror)
libdir=$(pkg-config --variable=libdir libcryptor-c) || exit 1
# shellcheck disable=SC2046  # the flags are words
{
  "$cc" "${c_strict[@]}" -o "$work/shared" "$program" $(pkg-config --cflags --libs libcryptor-c) \
    -Wl,-rpath,"$libdir" && env -u LD_LIBRARY_PATH "$work/shared"
} || status=1
# shellcheck disable=SC2046
{
  "$cc" "${c_strict[@]}" -o "$work/archive" "$program" $(pkg-config --cflags libcryptor-c) \
    -Wl,-Bstatic $(pkg-config --static --libs libcryptor-c) -Wl,-Bdynamic && "$work/archive"
} || status=1
readelf -dW "$work/archive" | grep -Eq '\((FLAGS|FLAGS_1)\).*\b(BIND_NOW|NOW)\b' || {
  echo "the program that holds the archive binds lazily: libcryptor-c.pc lacks -z now"
  status=1
}

"$ctest" --build-and-test "$here/find_package" "$work/find_package" --build-generator "Unix Makefiles" \
  --build-options -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCONSUMER_C_ONLY=ON -DCONSUMER_C_SOURCE="$program" \
  --test-command "$ctest" --output-on-failure --no-tests=error > "$work/find_package.log" 2>&1 || {
  cat "$work/find_package.log"
  status=1
}

[ $status -eq 0 ] && echo "C API alone: built, installed and used from $work/prefix"
exit $status
