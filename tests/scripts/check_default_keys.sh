#!/usr/bin/env bash
# check_default_keys.sh CMAKE SOURCE_DIR C_COMPILER CXX_COMPILER: configures
# the project in a folder of its own with default keys of 16 bytes or fewer
# and of 120 bytes or more, each as text and as hex, builds the bridge's test
# and runs its default-key tests: makePassword of a null key array, and a
# null key array in encrypt and decrypt, against the key bytes and their MD5
# from OpenSSL. Every configure must end (a key once made it loop forever);
# the key bytes the build records must be the bytes written here (od spells
# them); none of the tests may skip.
set -u
cmake=$1 src=$2 cc=$3 cxx=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# 5 characters, every one of them special to a shell, CMake or C.
short_text='a;"\$'
# 16 bytes, zero among them: the longest key used as it is.
short_hex=00112233445566778899aabbccddeeff
# 133 characters.
long_text=$(printf 'long default key; "quoted", back\\slash, ${not a variable} #%s' \
              "$(printf '0123456789%.0s' 1 2 3 4 5 6 7)abcd")
# 200 bytes: 00 to c7.
long_hex=$(for i in $(seq 0 199); do printf '%02x' "$i"; done)
[ ${#short_text} -eq 5 ] && [ ${#long_text} -eq 133 ] && [ ${#long_hex} -eq 400 ] || {
  echo "check_default_keys.sh: the keys are not the lengths they should be"
  exit 2
}

tests='DefaultKey.*:Bridge.NullKeyUsesTheConfiguredDefaultKey:Bridge.DecryptReturnsThePlaintext'
tests+=':Bridge.MakePasswordReturnsTheDerivedKeyBytes:Bridge.DefaultKeyTakesNoMemory'
status=0
# check FORM KEY HEX_OF_THE_BYTES
check() {
  local form=$1 key=$2 expected=$3 option=CRYPTOR_DEFAULT_KEY other=CRYPTOR_DEFAULT_KEY_HEX
  [ "$form" = hex ] && option=CRYPTOR_DEFAULT_KEY_HEX other=CRYPTOR_DEFAULT_KEY
  local what="$form key of $((${#expected} / 2)) bytes"
  if ! timeout 120 "$cmake" -S "$src" -B "$dir/build" -DCMAKE_C_COMPILER="$cc" \
         -DCMAKE_CXX_COMPILER="$cxx" -DCRYPTOR_WERROR=ON -DCRYPTOR_BUILD_JAVA=OFF \
         -DCRYPTOR_INSTALL=OFF "-D$option=$key" "-U$other" > "$dir/log" 2>&1; then
    cat "$dir/log"
    echo "FAIL: configure with a $what did not end well"
    status=1
    return
  fi
  local recorded
  recorded=$(sed -n 's/^CRYPTOR_DEFAULT_KEY_BYTES_HEX:INTERNAL=//p' "$dir/build/CMakeCache.txt")
  if [ "$recorded" != "$expected" ]; then
    echo "FAIL: $what: the build recorded the bytes $recorded, expected $expected"
    status=1
  fi
  if ! "$cmake" --build "$dir/build" -j 4 --target cryptor_bridge_test > "$dir/log" 2>&1; then
    cat "$dir/log"
    echo "FAIL: build with a $what"
    status=1
    return
  fi
  if ! "$dir/build/bridge/cryptor_bridge_test" --gtest_filter="$tests" > "$dir/log" 2>&1 ||
     grep -q '^\[  SKIPPED \]' "$dir/log"; then
    cat "$dir/log"
    echo "FAIL: the default-key tests with a $what"
    status=1
    return
  fi
  echo "ok: $what"
}
# The bytes of a text, as od spells them.
hex_of() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

check text "$short_text" "$(hex_of "$short_text")"
check hex "$short_hex" "$short_hex"
check text "$long_text" "$(hex_of "$long_text")"
check hex "$(tr a-f A-F <<< "$long_hex")" "$long_hex"
exit $status
