#!/usr/bin/env bash
# Fails unless every given object, archive member and shared library of a
# 32-bit ARM build carries the ARM build attribute Tag_CPU_arch v7: an
# armeabi-v7a library must not claim a newer architecture than the ABI's,
# even where it holds ARMv8 code that runs only after a run-time check.
#
#   check_arm_arch.sh READELF FILE... [--lld LIBRARY...]
#
# READELF is GNU readelf or llvm-readelf. GNU ld tags its output with the
# newest architecture of its inputs; lld copies the attributes of its first
# input instead, the C library's crti.o (ARMv5TE in Debian's armel), so a
# LIBRARY after --lld only has to claim nothing newer than v7. Its objects,
# given before, are checked for v7 themselves.
set -u
readelf=$1
shift
status=0
units=0
lld=0
for file in "$@"; do
  if [ "$file" = --lld ]; then
    lld=1
    continue
  fi
  # One line per unit (the file, or each member of an archive): its name and
  # its Tag_CPU_arch, "-" when it has none. GNU readelf prints
  # "Tag_CPU_arch: v7"; llvm-readelf a "TagName: CPU_arch" attribute whose
  # description is "ARM v7".
  if ! out=$("$readelf" -A "$file" 2>&1); then
    echo "$file: $readelf -A failed: $out"
    status=1
    continue
  fi
  while read -r unit arch; do
    units=$((units + 1))
    case "$lld:$arch" in
      *:v7 | 1:v4 | 1:v4T | 1:v5T | 1:v5TE | 1:v5TEJ | 1:v6 | 1:v6KZ | 1:v6T2 | 1:v6K) ;;
      *)
        echo "$unit: Tag_CPU_arch is $arch, not v7"
        status=1
        ;;
    esac
  done < <(printf '%s\n' "$out" | awk -v file="$file" '
    function flush() { if (unit != "") print unit, (arch == "" ? "-" : arch) }
    BEGIN { unit = file }
    /^File: / { if (!seen_file) unit = ""; flush(); unit = substr($0, 7); arch = ""; seen_file = 1; next }
    /^ *Tag_CPU_arch:/ { sub(/^ *Tag_CPU_arch: */, ""); arch = $0; next }
    /TagName: CPU_arch$/ { tag = 1; next }
    tag && /Description:/ { sub(/^ *Description: *(ARM )?/, ""); arch = $0; tag = 0; next }
    END { flush() }')
done
[ $status -eq 0 ] && echo "$units objects and libraries, none tagged newer than ARMv7"
exit $status
