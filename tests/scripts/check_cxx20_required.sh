#!/usr/bin/env bash
# check_cxx20_required.sh CXX CC SOURCE_ROOT HEADERS...: each public C++
# header compiles alone as C++20, and stops below C++20 (C++17) and in C with
# the one #error of base/cxx20.h as its first error, which names the C API.
set -u
cxx=$1 cc=$2 root=$3
shift 3
status=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
message="libcryptor's C++ headers need C++20"
for header in "$@"; do
  echo "#include \"$header\"" > "$dir/use.cc"
  cp "$dir/use.cc" "$dir/use.c"
  "$cxx" -std=c++20 -fsyntax-only -I"$root" "$dir/use.cc" > "$dir/log" 2>&1 || {
    echo "$header does not compile alone as C++20:"
    cat "$dir/log"
    status=1
  }
  for build in "$cxx -std=c++17 $dir/use.cc" "$cc -std=c99 $dir/use.c"; do
    # shellcheck disable=SC2086  # the command is words
    if $build -fsyntax-only -I"$root" > "$dir/log" 2>&1; then
      echo "$header compiles with $build"
      status=1
    elif ! grep -m1 'error' "$dir/log" | grep -qF "$message"; then
      echo "$header, $build: the first error is not the C++20 one:"
      head -5 "$dir/log"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "every public C++ header needs C++20 and says so"
exit $status
