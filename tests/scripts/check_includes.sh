#!/usr/bin/env bash
# Fails when a file includes a folder it must not, or when <jni.h> appears
# outside bridge/ (and the JVM benchmark's natives in bench/java/): the library's floors (bridge -> cryptor -> digest -> base,
# tea -> base), and below them the tools, which may use the library but which
# nothing of the library uses, and of which only the bridge's own tests reach
# into bridge/. The C API (capi/, over the core, and its header in include/,
# which includes nothing of ours) is for the bindings (python/, node/) and
# the tests, benchmarks and fuzz targets, and its header for the command too,
# which takes the formats' limits from it. A quoted name without a folder is a file beside the
# includer, or in include/. Usage: check_includes.sh SOURCE_ROOT
set -u
cd "$1" || exit 2
status=0
allowed() {
  case $1 in
    base) echo "base" ;;
    digest) echo "base digest" ;;
    tea) echo "base tea" ;;
    cryptor) echo "base digest cryptor" ;;
    bridge) echo "base cryptor bridge" ;;
    testutil) echo "base digest tea cryptor testutil" ;;
    bench) echo "base digest tea cryptor testutil bench" ;;
    fuzz) echo "base digest tea cryptor testutil fuzz bridge" ;;  # the bridge's fuzz target
    cli) echo "base digest tea cryptor cli include" ;;
    capi) echo "base digest tea cryptor include" ;;
    include) echo "" ;;
  esac
}
# The headers installed with the toolkit, from the list in CMakeLists.txt:
# the command uses these alone (and the build's default key, its setting).
public=$(sed -n '/FILE_SET HEADERS/,/)/p' CMakeLists.txt | grep -oE '[a-z_]+/[a-z_0-9]+\.h' | tr '\n' ' ')
[ -n "$public" ] || { echo "no public headers found in CMakeLists.txt"; exit 2; }
public="$public cryptor/default_key.h libcryptor.h"
for dir in base digest tea cryptor bridge testutil bench fuzz cli capi include; do
  [ -d "$dir" ] || continue
  ok=$(allowed "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    top=${target%%/*}
    if [ "$top" = "$target" ]; then
      [ -e "$(dirname "$file")/$target" ] && continue
      [ -e "include/$target" ] && top=include
    fi
    # Tests and benchmarks may also use the test helpers; bridge/testing/
    # (the fake JNIEnv, which needs <jni.h>) is for the bridge's tests alone.
    case $file in
      *_test.cc|*_bench.cc) [ "$top" = testutil ] && continue ;;
    esac
    case $file in
      *_test.cc|*_bench.cc|*_fuzz.cc) [ "$top" = include ] && continue ;;
    esac
    # The formats' limits are named once, in include/libcryptor.h; the
    # sources of the core's formats (not its headers, which install with the
    # toolkit) read them from there.
    case $file in
      cryptor/*.cc|tea/*.cc) [ "$target" = include/libcryptor.h ] && continue ;;
    esac
    case $target in
      bridge/testing/*)
        case $file in
          bridge/*_test.cc|bridge/testing/*|fuzz/bridge_fuzz.cc) ;;
          *) echo "$line: bridge/testing/ is for the bridge's tests and fuzz target alone"; status=1 ;;
        esac
        continue ;;
    esac
    if [ "$dir" = cli ] && [ "$top" != cli ] && [[ " $public " != *" $target "* ]]; then
      echo "$line: cli/ uses the installed headers only, not $target"
      status=1
      continue
    fi
    if [[ " $ok " != *" $top "* ]]; then
      echo "$line: $dir/ may not include $top/"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" --include='*.h' --include='*.cc' || true)
done
# bench/java/ holds the JVM benchmark, whose own empty natives (its JNI floors)
# need <jni.h> too; nothing links them into the library.
if hits=$(grep -rnE '#[[:space:]]*include[[:space:]]*<jni\.h>' base digest tea cryptor testutil bench cli capi include 2>/dev/null \
            | grep -v '^bench/java/'); then
  echo "$hits: <jni.h> belongs to bridge/ alone"
  status=1
fi
if hits=$(grep -rnE '#[[:space:]]*include[[:space:]]*<libcryptor\.h>' base digest tea cryptor bridge testutil bench fuzz cli 2>/dev/null \
            | grep -vE '^[^:]*_test\.cc:'); then
  echo "$hits: the C API is for the bindings and the tests"
  status=1
fi
[ $status -eq 0 ] && echo "include arrows ok"
exit $status
