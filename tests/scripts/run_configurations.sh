#!/usr/bin/env bash
# run_configurations.sh CONFIG...: builds and tests each configuration with
# `make CONFIG`, several at once in the order given, each with its output in
# build/logs/CONFIG.log. Prints a line as each one ends, then the end of the
# log of each that failed and a summary of wall times; fails if any failed.
#
# Sized by the cores it may use: half as many configurations at once as
# cores (at least two), the cores shared out among them for their build and
# test jobs. CONFIGS_AT_ONCE and CONFIG_JOBS override the two numbers.
set -u
logs=build/logs

if [ "${1:-}" = --one ]; then
  config=$2 jobs=$3
  start=$SECONDS
  # Each configuration's make stands alone, whatever the caller's flags.
  env -u MAKEFLAGS -u MFLAGS "${MAKE:-make}" --no-print-directory "$config" JOBS="$jobs" \
    >"$logs/$config.log" 2>&1
  status=$?
  elapsed=$((SECONDS - start))
  echo "$status $elapsed" >"$logs/$config.result"
  printf '%-16s %-6s %3d:%02d\n' "$config" "$([ $status = 0 ] && echo ok || echo FAILED)" \
    $((elapsed / 60)) $((elapsed % 60))
  exit 0
fi

configs=("$@")
cores=$(nproc)
at_once=${CONFIGS_AT_ONCE:-$(((cores + 1) / 2))}
((at_once < 2)) && at_once=2
((at_once > ${#configs[@]})) && at_once=${#configs[@]}
jobs=${CONFIG_JOBS:-$(((cores + at_once - 1) / at_once))}

mkdir -p "$logs"
for config in "${configs[@]}"; do rm -f "$logs/$config.result"; done
echo "running ${#configs[@]} configurations, $at_once at once with $jobs jobs each;" \
  "logs in $logs/"
start=$SECONDS
printf '%s\n' "${configs[@]}" | xargs -P "$at_once" -I{} "$0" --one {} "$jobs"
total=$((SECONDS - start))

failed=()
for config in "${configs[@]}"; do
  read -r status _ <"$logs/$config.result" 2>/dev/null || status=missing
  [ "$status" = 0 ] || failed+=("$config")
done
for config in "${failed[@]}"; do
  echo
  echo "===== $config failed; the end of $logs/$config.log:"
  tail -n 150 "$logs/$config.log"
done
echo
echo "configuration    result  wall"
for config in "${configs[@]}"; do
  if read -r status elapsed <"$logs/$config.result" 2>/dev/null; then
    printf '%-16s %-6s %3d:%02d\n' "$config" "$([ "$status" = 0 ] && echo ok || echo FAILED)" \
      $((elapsed / 60)) $((elapsed % 60))
  else
    printf '%-16s %s\n' "$config" "not run"
  fi
done
printf '%-23s %3d:%02d\n' "all, $at_once at once" $((total / 60)) $((total % 60))
# The tests of every configuration together, from ctest's closing lines.
passed=0 failed_tests=0
while read -r n f; do
  passed=$((passed + n - f)) failed_tests=$((failed_tests + f))
done < <(for c in "${configs[@]}"; do cat "$logs/$c.log"; done 2>/dev/null | sed -nE \
           's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 \1/p')
echo "make test: $passed passed, $failed_tests failed"
[ ${#failed[@]} -eq 0 ]
