#!/bin/sh
# run_constant_time.sh VALGRIND PROGRAM [--canary]: runs the constant-time
# check (tests/constant_time/) under valgrind's memcheck. Memcheck reports a
# branch or an address that depends on the bytes the program marked secret
# as an error, and every error fails the run (exit 99). With --canary the
# program runs its own secret-dependent branch and table read instead, and
# the run fails unless memcheck reports both: the check can fail.
set -u
valgrind=$1
program=$2
shift 2
options="-q --error-exitcode=99 --leak-check=no --track-origins=yes --num-callers=30"
if [ "${1:-}" != --canary ]; then
  exec "$valgrind" $options "$program" "$@"
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
"$valgrind" $options "$program" --canary >"$dir/log" 2>&1
status=$?
cat "$dir/log"
if [ $status -ne 99 ]; then
  echo "run_constant_time: memcheck passed the canary (exit $status): the check cannot fail"
  exit 1
fi
for error in "Conditional jump or move depends on uninitialised value" \
             "Use of uninitialised value of size"; do
  if ! grep -q "$error" "$dir/log"; then
    echo "run_constant_time: memcheck did not report \"$error\" in the canary"
    exit 1
  fi
done
echo "run_constant_time: memcheck caught the canary's branch and its table read"
