#!/usr/bin/env bash
# Runs a JVM command and fails when it fails or when -Xcheck:jni reported a
# misuse: the VM prints those reports and still exits 0.
# Usage: run_checked.sh COMMAND...
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if grep -qE 'WARNING in native method|FATAL ERROR in native method|JNI local refs' "$log"; then
  echo "run_checked: the VM reported a JNI misuse (lines above)"
  exit 1
fi
exit "$status"
