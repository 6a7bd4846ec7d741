#!/usr/bin/env bash
# Checks a built shared library (libcryptor.so, libcryptor-c.so.2): its
# defined dynamic symbols are exactly those listed in EXPORTS (one a line;
# without it the three native methods of libcryptor.so), its SONAME is
# SONAME where one is given, every LOAD segment is aligned for 16 KiB
# pages, it needs no shared library but those matching ALLOWED_NEEDED (libc,
# and the sanitizer runtimes in sanitizer builds), and it is hardened as the
# Android NDK links: every symbol bound at load (BIND_NOW) and the
# relocated data read-only after (GNU_RELRO), a stack that is not
# executable, a build-id note, no relocation in the text, and stack
# protection compiled in (a reference to __stack_chk_fail or
# __stack_chk_guard).
# Usage: check_library.sh NM READELF LIBRARY ALLOWED_NEEDED [EXPORTS [SONAME]]
set -u
nm=$1 readelf=$2 lib=$3 allowed=$4 exports=${5:-} soname=${6:-}
status=0

if [ -n "$exports" ]; then
  expected=$(sed '/^$/d' "$exports" | LC_ALL=C sort) || exit 2
else
  expected="Java_com_vantrel_ostyx_OstyxCryptor_decrypt
Java_com_vantrel_ostyx_OstyxCryptor_encrypt
Java_com_vantrel_ostyx_OstyxCryptor_makePassword"
fi
# A version node shows as a defined absolute symbol of its own name.
symbols=$("$nm" -D --defined-only "$lib" | awk '$2 != "A" {print $NF}' | sed 's/@.*//' \
            | LC_ALL=C sort) || exit 2
if [ "$symbols" != "$expected" ]; then
  echo "dynamic symbols differ from the expected list (< expected, > exported):"
  diff <(echo "$expected") <(echo "$symbols")
  status=1
fi

if [ -n "$soname" ]; then
  got=$("$readelf" -dW "$lib" | sed -nE 's/.*\(SONAME\).*\[(.*)\].*/\1/p') || exit 2
  if [ "$got" != "$soname" ]; then
    echo "SONAME '${got:-none}', expected $soname"
    status=1
  fi
fi

loads=$("$readelf" -lW "$lib" | awk '$1 == "LOAD" {print $NF}') || exit 2
if [ -z "$loads" ]; then
  echo "no LOAD segment found"
  status=1
fi
for align in $loads; do
  if (( align < 0x4000 )); then
    echo "LOAD segment aligned to $align, below 16 KiB"
    status=1
  fi
done

needed=$("$readelf" -dW "$lib" | sed -nE 's/.*\(NEEDED\).*\[(.*)\].*/\1/p') || exit 2
for lib_needed in $needed; do
  if ! [[ $lib_needed =~ ^($allowed)$ ]]; then
    echo "needs $lib_needed at run time"
    status=1
  fi
done

dynamic=$("$readelf" -dW "$lib") || exit 2
if ! grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*[[:space:]]NOW' <<<"$dynamic"; then
  echo "not linked with -z now: no BIND_NOW"
  status=1
fi
if grep -qE '\(TEXTREL\)|\(FLAGS\).*TEXTREL' <<<"$dynamic"; then
  echo "text relocations"
  status=1
fi
headers=$("$readelf" -lW "$lib") || exit 2
if ! grep -qE '^[[:space:]]*GNU_RELRO[[:space:]]' <<<"$headers"; then
  echo "no GNU_RELRO segment"
  status=1
fi
# GNU_STACK's flags are its last field but the alignment: RW, never RWE.
stack=$(awk '$1 == "GNU_STACK" {print $(NF-1)}' <<<"$headers")
if [ "$stack" != RW ]; then
  echo "stack flags '${stack:-missing}', not RW"
  status=1
fi
if ! "$readelf" -nW "$lib" | grep -q 'NT_GNU_BUILD_ID'; then
  echo "no build-id note"
  status=1
fi
if ! "$nm" -D --undefined-only "$lib" | grep -qE '[[:space:]]__stack_chk_(fail|guard)(@|$)'; then
  echo "no stack protection: no reference to __stack_chk_fail or __stack_chk_guard"
  status=1
fi

[ $status -eq 0 ] && echo "exports, ${soname:+SONAME, }alignment, needed libraries and hardening ok:" $needed
exit $status
