#!/bin/sh
# check_android_configure.sh CMAKE SOURCE_DIR: configures the project the way
# an Android NDK build sees it (ANDROID set, no toolchain of this machine in
# play) and checks that it asks for nothing the NDK lacks: no tests, no JDK
# headers or Debian paths in any compile or link line, no Java targets, no
# C++ runtime forced on libcryptor.so's link line (ANDROID_STL chooses it).
# Only the NDK itself can prove the build; this keeps the project's own
# Android branches honest on every run.
set -eu
cmake=$1
src=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$cmake" -S "$src" -B "$dir" -DANDROID=ON -DCRYPTOR_BUILD_TESTS=ON > "$dir/configure.log" 2>&1 || {
  cat "$dir/configure.log"
  exit 1
}
fail=0
grep -q '^CRYPTOR_BUILD_TESTS:BOOL=OFF$' "$dir/CMakeCache.txt" || {
  echo "tests are configured for Android"
  fail=1
}
if grep -rlE '/usr/(lib/jvm|src/googletest|share/java)' "$dir" --include=flags.make \
     --include=link.txt --include=build.make; then
  echo "host paths above reach an Android build"
  fail=1
fi
for target in cryptor_test cryptor_java cryptor_bridge_test; do
  if [ -d "$dir/CMakeFiles/$target.dir" ] || find "$dir" -type d -name "$target.dir" | grep -q .; then
    echo "target $target is configured for Android"
    fail=1
  fi
done
link=$(find "$dir" -path '*/cryptor.dir/link.txt' | head -n 1)
if [ -z "$link" ]; then
  echo "libcryptor.so is not configured"
  fail=1
elif grep -qE -- '-static-(libstdc\+\+|libgcc)' "$link"; then
  # The C++ runtime is the app's ANDROID_STL, linked by the NDK's toolchain.
  echo "the Android link line forces a runtime: $(cat "$link")"
  fail=1
fi
exit $fail
