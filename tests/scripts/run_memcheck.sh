#!/bin/sh
# run_memcheck.sh BUILD_DIR [CTEST_ARGS...]: runs the build's tests under
# valgrind's memcheck through ctest's own memory checking (ctest -T
# memcheck), which wraps each test command whatever the CMake version and
# its policies. Fails when a test fails (valgrind turns every error and
# each definite leak into exit code 99) or when ctest's reading of the
# valgrind logs found any defect: ctest alone exits 0 on defects.
set -u
dir=$1
shift
valgrind=$(command -v valgrind) || { echo "valgrind not found"; exit 1; }
log="$dir/memcheck.log"
status=0
ctest --test-dir "$dir" -T memcheck \
  --overwrite "MemoryCheckCommand=$valgrind" \
  --overwrite "MemoryCheckCommandOptions=-q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite" \
  --no-tests=error "$@" > "$log" 2>&1 || status=1
cat "$log"
# After "Memory checking results:" ctest lists one "<kind> - <count>" line
# per kind of defect it found, and nothing when there is none.
if sed -n '/^Memory checking results:/,$p' "$log" | grep -qE ' - [0-9]+$'; then
  echo "run_memcheck: valgrind reported defects (above; logs in $dir/Testing/Temporary)"
  status=1
fi
exit $status
