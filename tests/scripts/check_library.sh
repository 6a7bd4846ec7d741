#!/usr/bin/env bash
# Checks the built libcryptor.so: its defined dynamic symbols are exactly the
# three native methods, every LOAD segment is aligned for 16 KiB pages, and
# it needs no shared library but those matching ALLOWED_NEEDED (libc, and
# the sanitizer runtimes in sanitizer builds).
# Usage: check_library.sh NM READELF LIBRARY ALLOWED_NEEDED
set -u
nm=$1 readelf=$2 lib=$3 allowed=$4
status=0

expected="Java_com_vantrel_ostyx_OstyxCryptor_decrypt
Java_com_vantrel_ostyx_OstyxCryptor_encrypt
Java_com_vantrel_ostyx_OstyxCryptor_makePassword"
symbols=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort) || exit 2
if [ "$symbols" != "$expected" ]; then
  echo "dynamic symbols differ from the three native methods:"
  diff <(echo "$expected") <(echo "$symbols")
  status=1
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

[ $status -eq 0 ] && echo "exports, alignment and needed libraries ok:" $needed
exit $status
