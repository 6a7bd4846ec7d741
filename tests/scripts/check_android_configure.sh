#!/bin/sh
# check_android_configure.sh CMAKE SOURCE_DIR: configures the project the way
# an Android NDK build sees it (ANDROID set, no toolchain of this machine in
# play) and checks that it asks for nothing the NDK lacks: no tests, no JDK
# headers or Debian paths in any compile or link line, no Java targets, no
# C++ runtime forced on libcryptor.so's link line (ANDROID_STL chooses it);
# and that it hardens the library as the NDK's own toolchain file does, with
# nothing against it: -fstack-protector-strong and -D_FORTIFY_SOURCE=2 on
# every object of the library, -z relro -z now -z noexecstack and a SHA-1
# build-id (the NDK's choice) on its link line, and no -z lazy, -z norelro,
# -z execstack, -fno-stack-protector or other build-id.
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
for target in cryptor_digest cryptor_tea cryptor_cipher cryptor_bridge; do
  flags=$(find "$dir" -path "*/$target.dir/flags.make" | head -n 1)
  if [ -z "$flags" ]; then
    echo "$target is not configured"
    fail=1
    continue
  fi
  for want in -fstack-protector-strong -D_FORTIFY_SOURCE=2; do
    grep -qE -- "^CXX_FLAGS = .*[[:space:]]$want([[:space:]]|\$)" "$flags" || {
      echo "$target is compiled without $want"
      fail=1
    }
  done
  if grep -qE -- '-fno-stack-protector|-D_FORTIFY_SOURCE=[01]' "$flags"; then
    echo "$target weakens the NDK's hardening: $(grep -E '^CXX_FLAGS' "$flags")"
    fail=1
  fi
done
if [ -n "$link" ]; then
  for want in -z,relro -z,now -z,noexecstack --build-id=sha1; do
    grep -q -- "-Wl,$want" "$link" || {
      echo "libcryptor.so is linked without -Wl,$want"
      fail=1
    }
  done
  if grep -qE -- '-z,(lazy|norelro|execstack)|--build-id=(md5|uuid|fast|none|0x)' "$link"; then
    echo "the Android link line weakens the NDK's hardening: $(cat "$link")"
    fail=1
  fi
fi
exit $fail
