#!/usr/bin/env bash
# Runs the JVM benchmark of OstyxCryptor against plain Java XXTEA and prints
# its CSV table (size,direction,key,native_ns,java_ns,ratio) on stdout; the
# benchmark's own natives (libcryptor_jni_floor.so) are beside its jars.
# Usage: bench/java/run_bench.sh BUILD_DIR [--batches N] [--batch-ms M] [--sizes a,b,...]
# BUILD_DIR is a configured and built tree (a Release one for figures worth
# recording); JAVA (default: java) picks the VM. Pin it with taskset for
# steadier numbers: taskset -c 3 bench/java/run_bench.sh build/release
set -eu
build=${1:?usage: run_bench.sh BUILD_DIR [options]}
shift
exec "${JAVA:-java}" -Djava.library.path="$build/bridge:$build/java" \
  -cp "$build/java/ostyx.jar:$build/java/ostyx-bench.jar" com.vantrel.ostyx.bench.OstyxBench "$@"
