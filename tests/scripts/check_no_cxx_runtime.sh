#!/bin/sh
# check_no_cxx_runtime.sh NM OBJECTS...: fails when the objects, taken
# together, need anything of the C++ runtime or its unwinder (operator new,
# __cxa_*, __gxx_personality_*, _Unwind_*, any other C++ symbol they do not
# define themselves). Then libcryptor.so imports the same few C functions
# whichever runtime links it: the static libstdc++ of other builds, or the
# one an Android app picks with ANDROID_STL.
set -eu
nm=$1
shift
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
"$nm" --defined-only "$@" | awk 'NF >= 3 {print $3}' | sort -u > "$defined"
runtime=$("$nm" --undefined-only "$@" | awk '$1 == "U" {print $2}' | sort -u \
            | comm -23 - "$defined" | grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)' || true)
if [ -n "$runtime" ]; then
  echo "the library's objects need the C++ runtime for:"
  echo "$runtime"
  exit 1
fi
echo "no C++ runtime symbol needed"
