#!/bin/sh
# check_node_asan.sh SOURCE_DIR WORK_DIR VECTORS NODE NPM CXX
#
# The Node package's suite with its addon built from source with ASan and
# UBSan (every report fatal), the sanitizers' runtimes preloaded into node,
# which is not built with them: copies between overlapping ranges, and reads
# or writes of memory that JavaScript has detached or freed, end the run.
set -eu
unset LIBCRYPTOR_DEFAULT_KEY LIBCRYPTOR_DEFAULT_KEY_HEX LIBCRYPTOR_TEST_DEFAULT_KEY_HEX
src=$1 work=$2 vectors=$3 node=$4 npm=$5 cxx=$6

rm -rf "$work"
mkdir -p "$work/pkg"
export npm_config_cache="$work/npm-cache" npm_config_update_notifier=false npm_config_fund=false \
       npm_config_audit=false npm_config_loglevel=warn
PATH=$(dirname "$node"):$PATH
export PATH
(cd "$src/node" && tar cf - --exclude=./node_modules --exclude=./build --exclude=./core \
   --exclude=./gen --exclude=./prebuilds --exclude='./*.tgz' .) | (cd "$work/pkg" && tar xf -)
(cd "$work/pkg" && "$npm" ci --ignore-scripts)
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
(cd "$work/pkg" && CXX="$cxx" LINK="$cxx" CXXFLAGS="$flags -Werror" LDFLAGS="$flags" \
   LIBCRYPTOR_SOURCE_DIR="$src" "$node" scripts/build.js)
ldd "$work/pkg/build/Release/cryptor.node" | grep -q libasan ||
  { echo "check_node_asan: the addon is not built with ASan" >&2; exit 1; }
# Node's own allocations are never freed at exit: leaks are not reported.
(cd "$work/pkg" && env LD_PRELOAD="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)" \
   ASAN_OPTIONS=detect_leaks=0 LIBCRYPTOR_VECTORS="$vectors" "$node" --test test/)
